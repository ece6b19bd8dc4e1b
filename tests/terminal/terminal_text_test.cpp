// SPDX-License-Identifier: MIT
// Cells and text as the terminal gets them, and the colours.

#include "toolkit/terminal/terminal_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>

#include "text/sjis.h"
#include "toolkit/terminal/colours.h"
#include "toolkit/terminal/terminal.h"

namespace {

using tk::Glyph;
using tk::term::AmbiguousWidth;
using tk::term::CellConverter;
using tk::term::ColourDepth;
using tk::term::Pen;
using tk::term::TermChar;

std::string utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

class Utf8Locale : public testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr); }
};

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

// --- colours ---------------------------------------------------------------

// Ours, then ANSI: blue and red, cyan and brown trade places, in both halves.
constexpr int kAnsiOf[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

TEST(Colours, SixteenColoursMapOntoTheAnsiOrder) {
  for (int ours = 0; ours < 16; ++ours) {
    EXPECT_EQ(tk::term::pen_for(ours, 15 - ours, ColourDepth::Sixteen),
              (Pen{kAnsiOf[ours], kAnsiOf[15 - ours]}))
        << ours;
  }
}

// With 256 colours, each colour is the entry nearest the standard palette,
// past the 16 a theme may change: brown stays brown, the greys stay apart.
TEST(Colours, TwoHundredFiftySixColoursTakeTheNearestFixedEntries) {
  constexpr int kExpected[16] = {16, 19, 34, 37, 124, 127, 130, 248, 240, 63, 83, 87, 203, 207, 227, 231};
  for (int ours = 0; ours < 16; ++ours) {
    const Pen pen = tk::term::pen_for(ours, ours, ColourDepth::Palette256);
    EXPECT_EQ(pen.fg, kExpected[ours]) << ours;
    EXPECT_EQ(pen.bg, kExpected[ours]) << ours;
  }
}

TEST(Colours, DirectColourTakesThePaletteItself) {
  EXPECT_EQ(tk::term::pen_for(tk::kBrown, tk::kWhite, ColourDepth::Direct), (Pen{0xAA5500, 0xAAAAAA}));
  // Below 8 a 24-bit terminal reads a themed colour number.
  EXPECT_EQ(tk::term::pen_for(tk::kBlack, tk::kDarkGrey, ColourDepth::Direct), (Pen{8, 0x555555}));
}

TEST(Colours, EightColoursMakeBrightTextBoldAndBrightBackgroundsDark) {
  struct Case {
    int fg, bg;
    Pen expected;
  };
  const Case cases[] = {
      {tk::kLightCyan, tk::kRed, {6, 1, true}},  // the start desktop
      {tk::kCyan, tk::kDarkGrey, {6, 0, false}},       {tk::kYellow, tk::kBlue, {3, 4, true}},
      {tk::kBrightWhite, tk::kLightRed, {7, 1, true}}, {tk::kBlack, tk::kWhite, {0, 7, false}},
      {tk::kBrown, tk::kLightMagenta, {3, 5, false}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tk::term::pen_for(c.fg, c.bg, ColourDepth::Eight), c.expected) << c.fg << " on " << c.bg;
  }
}

TEST(Colours, WithoutColoursLightBackgroundsAreReversed) {
  EXPECT_TRUE(tk::term::pen_for(tk::kBlack, tk::kWhite, ColourDepth::None).reverse);
  EXPECT_TRUE(tk::term::pen_for(tk::kBlue, tk::kYellow, ColourDepth::None).reverse);
  EXPECT_FALSE(tk::term::pen_for(tk::kWhite, tk::kBlack, ColourDepth::None).reverse);
  EXPECT_FALSE(tk::term::pen_for(tk::kLightCyan, tk::kRed, ColourDepth::None).reverse);
}

}  // namespace
