// SPDX-License-Identifier: MIT
// Cells and text as the terminal gets them.

#include "toolkit/terminal/terminal_text.h"

#include <gtest/gtest.h>

#include <cwchar>

#include "text/sjis.h"
#include "toolkit/terminal/terminal.h"
#include "utf8.h"

namespace {

using term_test::InUtf8;
using term_test::utf8;
using tk::Glyph;
using tk::term::AmbiguousWidth;
using tk::term::CellConverter;
using tk::term::TermChar;
using Utf8Locale = InUtf8<>;

struct SingleCase {
  unsigned char byte;
  const char8_t* shown;
};

class SingleBytes : public Utf8Locale, public testing::WithParamInterface<SingleCase> {};

TEST_P(SingleBytes, ShowAsOneColumnCharacters) {
  const CellConverter converter(AmbiguousWidth::Narrow);
  EXPECT_EQ(converter.single(GetParam().byte, Glyph::None), TermChar{utf8(GetParam().shown)});
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, SingleBytes,
    testing::Values(SingleCase{'A', u8"A"}, SingleCase{'~', u8"~"}, SingleCase{0xB1, u8"ｱ"},
                    SingleCase{0x00, u8"␀"}, SingleCase{0x07, u8"␇"}, SingleCase{0x1B, u8"␛"},
                    SingleCase{0x7F, u8"␡"},
                    // Not characters on their own: lead bytes, and bytes Shift-JIS leaves out.
                    SingleCase{0x81, u8"?"}, SingleCase{0xE0, u8"?"}, SingleCase{0x80, u8"?"},
                    SingleCase{0xA0, u8"?"}, SingleCase{0xFD, u8"?"}, SingleCase{0xFF, u8"?"}));

struct PairCase {
  const char* sjis;
  TermChar narrow, wide;
};

class Pairs : public Utf8Locale, public testing::WithParamInterface<PairCase> {};

TEST_P(Pairs, TakeTheirColumnsAsTheTerminalDrawsThem) {
  const auto& [sjis, narrow, wide] = GetParam();
  const auto lead = static_cast<unsigned char>(sjis[0]);
  const auto trail = static_cast<unsigned char>(sjis[1]);
  EXPECT_EQ(CellConverter(AmbiguousWidth::Narrow).pair(lead, trail), narrow);
  EXPECT_EQ(CellConverter(AmbiguousWidth::Wide).pair(lead, trail), wide);
}

INSTANTIATE_TEST_SUITE_P(Characters, Pairs,
                         testing::Values(PairCase{"あ", {utf8(u8"あ"), 2}, {utf8(u8"あ"), 2}},
                                         PairCase{"Ａ", {utf8(u8"Ａ"), 2}, {utf8(u8"Ａ"), 2}},
                                         // Ambiguous width: one column or two, as the terminal draws them.
                                         PairCase{"○", {utf8(u8"○"), 1, true}, {utf8(u8"○"), 2, true}},
                                         PairCase{"─", {utf8(u8"─"), 1, true}, {utf8(u8"─"), 2, true}},
                                         // No such character.
                                         PairCase{"\x85\x40", {utf8(u8"？"), 2}, {utf8(u8"？"), 2}},
                                         PairCase{"\x82\x20", {utf8(u8"？"), 2}, {utf8(u8"？"), 2}}));

TEST_F(Utf8Locale, FramePiecesAreLinesOrAsciiWhereLinesAreTwoColumnsWide) {
  const CellConverter narrow(AmbiguousWidth::Narrow);
  const CellConverter wide(AmbiguousWidth::Wide);
  EXPECT_EQ(narrow.single(' ', Glyph::DoubleTopLeft), (TermChar{"\xe2\x95\x94", 1, true}));
  EXPECT_EQ(narrow.single(' ', Glyph::VLine), (TermChar{utf8(u8"│"), 1, true}));
  // In ASCII, single and double frames stay apart, and neither looks like a
  // desktop pattern.
  const std::pair<Glyph, const char*> ascii[] = {
      {Glyph::HLine, "-"},         {Glyph::VLine, "|"},
      {Glyph::TopLeft, "+"},       {Glyph::BottomRight, "+"},
      {Glyph::DoubleHLine, "="},   {Glyph::DoubleVLine, "|"},
      {Glyph::DoubleTopLeft, "*"}, {Glyph::DoubleBottomRight, "*"}};
  for (const auto& [glyph, shown] : ascii) EXPECT_EQ(wide.single(' ', glyph), TermChar{shown});
}

// Whatever a cell holds, the terminal gets one printable character that
// takes the columns it says: never a control character, never a shift.
TEST_F(Utf8Locale, NoCellReachesTheTerminalAsAControlOrOfTheWrongWidth) {
  const auto one_printable = [](const TermChar& tc, int columns) {
    wchar_t wc = 0;
    std::mbstate_t state{};
    const std::size_t n = std::mbrtowc(&wc, tc.bytes.data(), tc.bytes.size(), &state);
    const bool printable = wc >= 0x20 && !(wc >= 0x7F && wc < 0xA0);
    return n == tc.bytes.size() && printable && wcwidth(wc) == (tc.ambiguous ? 1 : columns);
  };
  for (const auto ambiguous : {AmbiguousWidth::Narrow, AmbiguousWidth::Wide}) {
    const CellConverter converter(ambiguous);
    for (int byte = 0; byte < 256; ++byte) {
      const TermChar tc = converter.single(static_cast<unsigned char>(byte), Glyph::None);
      EXPECT_TRUE(tc.columns == 1 && one_printable(tc, 1)) << byte;
    }
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
      if (!sjis::is_lead_byte(static_cast<unsigned char>(lead))) continue;
      for (int trail = 0; trail < 256; ++trail) {
        const TermChar tc =
            converter.pair(static_cast<unsigned char>(lead), static_cast<unsigned char>(trail));
        ASSERT_TRUE(one_printable(tc, tc.columns)) << lead << " " << trail;
        ASSERT_TRUE(tc.columns == 2 || tc.columns == 1) << lead << " " << trail;
      }
    }
  }
}

TEST_F(Utf8Locale, LocaleTextUsesTheSameSubstitutes) {
  // A lone lead byte at the end, and one followed by a byte that cannot end
  // a character, each stand alone.
  EXPECT_EQ(tk::to_locale_text("あA\x1b[1m\x07\x82"),
            "\xe3\x81\x82"
            "A\xe2\x90\x9b[1m\xe2\x90\x87?");
  EXPECT_EQ(tk::to_locale_text("\x82\x0aX"), "?\xe2\x90\x8aX");
  EXPECT_EQ(tk::to_locale_text("ｱ○"), "\xef\xbd\xb1\xe2\x97\x8b");
}

}  // namespace
