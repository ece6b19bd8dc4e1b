// Cells and text as the terminal gets them, and the colour mapping.

#include "toolkit/terminal/terminal_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cwchar>

#include "text/sjis.h"
#include "toolkit/terminal/terminal.h"

namespace {

using tk::Glyph;
using tk::term::AmbiguousWidth;
using tk::term::AnsiColours;
using tk::term::CellConverter;
using tk::term::TermChar;

class Utf8Locale : public testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr); }
};

struct SingleCase {
  unsigned char byte;
  wchar_t shown;
};

class SingleBytes : public Utf8Locale, public testing::WithParamInterface<SingleCase> {};

TEST_P(SingleBytes, ShowAsOneColumnCharacters) {
  const CellConverter converter(AmbiguousWidth::Narrow);
  EXPECT_EQ(converter.single(GetParam().byte, Glyph::None), TermChar{GetParam().shown});
}

INSTANTIATE_TEST_SUITE_P(
    Bytes, SingleBytes,
    testing::Values(SingleCase{'A', L'A'}, SingleCase{'~', L'~'}, SingleCase{0xB1, 0xFF71},  // ｱ
                    SingleCase{0x00, 0x2400}, SingleCase{0x07, 0x2407}, SingleCase{0x1B, 0x241B},
                    SingleCase{0x7F, 0x2421},
                    // Not characters on their own: lead bytes, and bytes Shift-JIS leaves out.
                    SingleCase{0x81, L'?'}, SingleCase{0xE0, L'?'}, SingleCase{0x80, L'?'},
                    SingleCase{0xA0, L'?'}, SingleCase{0xFD, L'?'}, SingleCase{0xFF, L'?'}));

struct PairCase {
  const char* sjis;
  TermChar narrow, wide;
};

class Pairs : public Utf8Locale, public testing::WithParamInterface<PairCase> {};

TEST_P(Pairs, FillExactlyTheirTwoCells) {
  const auto& [sjis, narrow, wide] = GetParam();
  const auto lead = static_cast<unsigned char>(sjis[0]);
  const auto trail = static_cast<unsigned char>(sjis[1]);
  EXPECT_EQ(CellConverter(AmbiguousWidth::Narrow).pair(lead, trail), narrow);
  EXPECT_EQ(CellConverter(AmbiguousWidth::Wide).pair(lead, trail), wide);
}

constexpr wchar_t kQuestion = 0xFF1F;  // ？

INSTANTIATE_TEST_SUITE_P(
    Characters, Pairs,
    testing::Values(PairCase{"あ", {0x3042}, {0x3042}},
                    PairCase{"Ａ", {0xFF21}, {0xFF21}},
                    // Ambiguous width: padded where the terminal draws one
                    // column, drawn by the backend where it draws two.
                    PairCase{"○", {0x25CB, Glyph::None, true}, {0x25CB, Glyph::None, false, true}},
                    PairCase{"─", {0x2500, Glyph::None, true}, {0x2500, Glyph::None, false, true}},
                    // No such character.
                    PairCase{"\x85\x40", {kQuestion}, {kQuestion}},
                    PairCase{"\x82\x20", {kQuestion}, {kQuestion}}));

TEST_F(Utf8Locale, FramePiecesAreLinesOrAsciiWhereLinesAreTwoColumnsWide) {
  const CellConverter narrow(AmbiguousWidth::Narrow);
  const CellConverter wide(AmbiguousWidth::Wide);
  EXPECT_EQ(narrow.single(' ', Glyph::DoubleTopLeft), (TermChar{L' ', Glyph::DoubleTopLeft}));
  EXPECT_EQ(wide.single(' ', Glyph::HLine), TermChar{L'-'});
  EXPECT_EQ(wide.single(' ', Glyph::DoubleHLine), TermChar{L'='});
  EXPECT_EQ(wide.single(' ', Glyph::VLine), TermChar{L'|'});
  EXPECT_EQ(wide.single(' ', Glyph::TopLeft), TermChar{L'+'});
}

// Whatever a cell holds, the terminal gets a printable character of the
// width the cell asks for: never a control character, never a shift.
TEST_F(Utf8Locale, NoCellReachesTheTerminalAsAControlOrOfTheWrongWidth) {
  const auto printable = [](wchar_t wc) { return wc >= 0x20 && !(wc >= 0x7F && wc < 0xA0); };
  for (const auto ambiguous : {AmbiguousWidth::Narrow, AmbiguousWidth::Wide}) {
    const CellConverter converter(ambiguous);
    for (int byte = 0; byte < 256; ++byte) {
      const TermChar tc = converter.single(static_cast<unsigned char>(byte), Glyph::None);
      EXPECT_TRUE(printable(tc.wc) && wcwidth(tc.wc) == 1) << byte;
    }
    for (int lead = 0x81; lead <= 0xFC; ++lead) {
      if (!sjis::is_lead_byte(static_cast<unsigned char>(lead))) continue;
      for (int trail = 0; trail < 256; ++trail) {
        const TermChar tc = converter.pair(static_cast<unsigned char>(lead), static_cast<unsigned char>(trail));
        const int columns = wcwidth(tc.wc) + (tc.padded ? 1 : 0);
        ASSERT_TRUE(printable(tc.wc)) << lead << " " << trail;
        ASSERT_TRUE(tc.self_drawn ? wcwidth(tc.wc) == 1 : columns == 2) << lead << " " << trail;
      }
    }
  }
}

TEST_F(Utf8Locale, LocaleTextUsesTheSameSubstitutes) {
  // A lone lead byte at the end, and one followed by a byte that cannot end
  // a character, each stand alone.
  EXPECT_EQ(tk::to_locale_text("あA\x1b[1m\x07\x82"), "\xe3\x81\x82" "A\xe2\x90\x9b[1m\xe2\x90\x87?");
  EXPECT_EQ(tk::to_locale_text("\x82\x0aX"), "?\xe2\x90\x8aX");
  EXPECT_EQ(tk::to_locale_text("ｱ○"), "\xef\xbd\xb1\xe2\x97\x8b");
}

// --- colours ---------------------------------------------------------------

// Ours, then ANSI: blue and red, cyan and brown trade places, in both halves.
constexpr int kAnsiOf[16] = {0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15};

TEST(Colours, SixteenColoursMapOntoTheAnsiOrder) {
  for (int ours = 0; ours < 16; ++ours) {
    EXPECT_EQ(tk::term::ansi_colours(ours, 15 - ours, 256), (AnsiColours{kAnsiOf[ours], kAnsiOf[15 - ours]}))
        << ours;
    EXPECT_EQ(tk::term::ansi_colours(ours, 15 - ours, 16), (AnsiColours{kAnsiOf[ours], kAnsiOf[15 - ours]}));
  }
}

TEST(Colours, EightColoursMakeBrightTextBoldAndBrightBackgroundsDark) {
  struct Case {
    int fg, bg;
    AnsiColours expected;
  };
  const Case cases[] = {
      {tk::kLightCyan, tk::kRed, {6, 1, true}},  // the start desktop
      {tk::kCyan, tk::kDarkGrey, {6, 0, false}},
      {tk::kYellow, tk::kBlue, {3, 4, true}},
      {tk::kBrightWhite, tk::kLightRed, {7, 1, true}},
      {tk::kBlack, tk::kWhite, {0, 7, false}},
      {tk::kBrown, tk::kLightMagenta, {3, 5, false}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(tk::term::ansi_colours(c.fg, c.bg, 8), c.expected) << c.fg << " on " << c.bg;
  }
}

TEST(Colours, WithoutColoursLightBackgroundsAreReversed) {
  EXPECT_TRUE(tk::term::ansi_colours(tk::kBlack, tk::kWhite, 0).reverse);
  EXPECT_TRUE(tk::term::ansi_colours(tk::kBlue, tk::kYellow, 0).reverse);
  EXPECT_FALSE(tk::term::ansi_colours(tk::kWhite, tk::kBlack, 0).reverse);
  EXPECT_FALSE(tk::term::ansi_colours(tk::kLightCyan, tk::kRed, 0).reverse);
}

}  // namespace
