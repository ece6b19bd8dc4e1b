// SPDX-License-Identifier: MIT
// The screen's colours on terminals of every depth: the mappings, the
// eight-colour look kept readable, and a renderer whose terminal turns out
// to show more colours than its description says.

#include "toolkit/terminal/colours.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>

#include "screen_difference.h"
#include "toolkit/terminal/renderer.h"
#include "utf8.h"
#include "vt_model.h"

namespace {

using tk::term::ColourDepth;
using tk::term::Pen;
using tk::term::Rgb;

constexpr const char* kNames[16] = {"black",     "blue",          "green",       "cyan",
                                    "red",       "magenta",       "brown",       "white",
                                    "dark grey", "light blue",    "light green", "light cyan",
                                    "light red", "light magenta", "yellow",      "bright white"};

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

TEST(Colours, WithoutColoursLightBackgroundsAreReversed) {
  EXPECT_TRUE(tk::term::pen_for(tk::kBlack, tk::kWhite, ColourDepth::None).reverse);
  EXPECT_TRUE(tk::term::pen_for(tk::kBlue, tk::kYellow, ColourDepth::None).reverse);
  EXPECT_FALSE(tk::term::pen_for(tk::kWhite, tk::kBlack, ColourDepth::None).reverse);
  EXPECT_FALSE(tk::term::pen_for(tk::kLightCyan, tk::kRed, ColourDepth::None).reverse);
}

// --- the eight-colour look -------------------------------------------------

TEST(ContrastRatio, IsWcagsMeasure) {
  struct Case {
    Rgb a, b;
    double ratio;
  };
  const Case cases[] = {
      {{0, 0, 0}, {255, 255, 255}, 21.0},       {{255, 255, 255}, {0, 0, 0}, 21.0},
      {{119, 119, 119}, {255, 255, 255}, 4.48}, {{0, 0, 0}, {205, 0, 0}, 3.60},  // ヨロシイ once, on xterm
      {{0, 0, 0}, {255, 85, 85}, 6.68},                                          // ヨロシイ as designed
      {{170, 85, 0}, {170, 85, 0}, 1.0},
  };
  for (const Case& c : cases) {
    EXPECT_NEAR(tk::term::contrast_ratio(c.a, c.b), c.ratio, 0.005);
  }
}

// How xterm shows a pen of the eight-colour look.
Rgb shown_foreground(const Pen& pen) { return tk::term::kXtermPalette[pen.fg + (pen.bold ? 8 : 0)]; }
Rgb shown_background(const Pen& pen) { return tk::term::kXtermPalette[pen.bg]; }

// Every text stays as readable as its design, or at least readable.
TEST(EightColours, EveryPairIsAsReadableAsItsDesignAllows) {
  for (int fg = 0; fg < 16; ++fg) {
    for (int bg = 0; bg < 16; ++bg) {
      const Pen pen = tk::term::pen_for(fg, bg, ColourDepth::Eight);
      ASSERT_TRUE(pen.fg >= 0 && pen.fg < 8 && pen.bg >= 0 && pen.bg < 8 && !pen.reverse);
      const double designed = tk::term::contrast_ratio(tk::term::kPalette[fg], tk::term::kPalette[bg]);
      const double shown = tk::term::contrast_ratio(shown_foreground(pen), shown_background(pen));
      EXPECT_GE(shown, std::min(designed, 4.5) - 1e-9)
          << kNames[fg] << " on " << kNames[bg] << ": designed " << designed << ", shown as " << pen.fg
          << (pen.bold ? " bold" : "") << " on " << pen.bg;
    }
  }
}

struct EightColourCase {
  int fg, bg;
  Pen expected;
};

void expect_pens(const std::vector<EightColourCase>& cases) {
  for (const EightColourCase& c : cases) {
    EXPECT_EQ(tk::term::pen_for(c.fg, c.bg, ColourDepth::Eight), c.expected)
        << kNames[c.fg] << " on " << kNames[c.bg];
  }
}

// Where that is readable enough, a background is its dark twin and a bright
// foreground is shown bold.
TEST(EightColours, BackgroundsAreDarkTwinsAndBrightTextBold) {
  expect_pens({
      {tk::kLightCyan, tk::kRed, {6, 1, true}},  // the start desktop
      {tk::kCyan, tk::kDarkGrey, {6, 0, false}},
      {tk::kYellow, tk::kBlue, {3, 4, true}},
      {tk::kBrightWhite, tk::kLightRed, {7, 1, true}},
      {tk::kBlack, tk::kWhite, {0, 7, false}},
      {tk::kBrown, tk::kLightMagenta, {3, 5, false}},
  });
}

// Otherwise the foreground is the nearest colour that reads well enough.
TEST(EightColours, ATextTooFaintTakesTheNearestReadableForeground) {
  expect_pens({
      {tk::kBlack, tk::kLightRed, {7, 1, false}},    // ヨロシイ: light grey on dark red
      {tk::kBrown, tk::kWhite, {1, 7, false}},       // About's date: dark red on light grey
      {tk::kBlack, tk::kDarkGrey, {0, 0, true}},     // grey (bold black) on black
      {tk::kBlack, tk::kLightGreen, {0, 2, false}},  // black on green stays
  });
}

// --- colours raised for contrast ---------------------------------------------

constexpr ColourDepth kDepths[] = {ColourDepth::Direct, ColourDepth::Palette256, ColourDepth::Sixteen,
                                   ColourDepth::Eight};

double shown_contrast(const Pen& pen, ColourDepth depth) {
  return tk::term::contrast_ratio(tk::term::shown_foreground(pen, depth),
                                  tk::term::shown_background(pen, depth));
}

// A pair that reads well enough as designed stays as it is; any other keeps
// its background, where the drill's states show, and reads well enough.
TEST(RaisedColours, OnlyTheForegroundOfAFaintPairChanges) {
  for (const ColourDepth depth : kDepths) {
    tk::term::Palette raised(depth, tk::term::Contrast::Raised);
    for (int fg = 0; fg < 16; ++fg) {
      for (int bg = 0; bg < 16; ++bg) {
        SCOPED_TRACE(std::string(kNames[fg]) + " on " + kNames[bg] + ", depth " +
                     std::to_string(static_cast<int>(depth)));
        const Pen designed = tk::term::pen_for(fg, bg, depth);
        const Pen pen = raised.pen_for(fg, bg);
        if (shown_contrast(designed, depth) >= tk::term::kLegibleContrast) {
          EXPECT_EQ(pen, designed);
        } else {
          EXPECT_EQ(pen.bg, designed.bg);
          EXPECT_GE(shown_contrast(pen, depth), tk::term::kLegibleContrast);
        }
      }
    }
  }
}

// The hue on the colour wheel, in degrees; none for a grey.
std::optional<double> hue(Rgb c) {
  const int high = std::max({c.r, c.g, c.b}), low = std::min({c.r, c.g, c.b});
  if (high == low) return std::nullopt;
  const double span = high - low;
  double h = high == c.r ? (c.g - c.b) / span : high == c.g ? 2 + (c.b - c.r) / span : 4 + (c.r - c.g) / span;
  return h < 0 ? 60 * h + 360 : 60 * h;
}

// With 24-bit colour each text keeps its own hue, made only darker or
// lighter.
TEST(RaisedColours, DirectColourKeepsEveryHue) {
  tk::term::Palette raised(ColourDepth::Direct, tk::term::Contrast::Raised);
  for (int fg = 0; fg < 16; ++fg) {
    const std::optional<double> designed = hue(tk::term::kPalette[static_cast<std::size_t>(fg)]);
    for (int bg = 0; bg < 16; ++bg) {
      const Rgb shown = tk::term::shown_foreground(raised.pen_for(fg, bg), ColourDepth::Direct);
      const std::optional<double> kept = hue(shown);
      if (!designed || !kept) {
        // A grey stays a grey; a colour may end black or white.
        EXPECT_TRUE(!designed || shown.r + shown.g + shown.b <= 24 || shown.r + shown.g + shown.b == 765)
            << kNames[fg] << " on " << kNames[bg];
        continue;
      }
      EXPECT_NEAR(*kept, *designed, 4.0) << kNames[fg] << " on " << kNames[bg];
    }
  }
}

// The faintest pairs of the drill's own design, and what each depth makes
// of them: a shade of the same colour where the terminal has one.
TEST(RaisedColours, TheDesignsFaintestPairs) {
  struct Case {
    int fg, bg;
    ColourDepth depth;
    Pen expected;
  };
  const Case cases[] = {
      // A progress number on a box answered right: light red on cyan.
      {tk::kLightRed, tk::kCyan, ColourDepth::Direct, {0x581e1e, 0x00aaaa}},
      {tk::kLightRed, tk::kCyan, ColourDepth::Palette256, {52, 37}},  // dark red
      {tk::kLightRed, tk::kCyan, ColourDepth::Sixteen, {0, 6}},       // black
      {tk::kLightRed, tk::kCyan, ColourDepth::Eight, {0, 6}},
      // The About window's date: brown on light grey.
      {tk::kBrown, tk::kWhite, ColourDepth::Direct, {0x643200, 0xaaaaaa}},
      {tk::kBrown, tk::kWhite, ColourDepth::Palette256, {52, 248}},
      {tk::kBrown, tk::kWhite, ColourDepth::Sixteen, {1, 7}},  // xterm's red, which reads
      {tk::kBrown, tk::kWhite, ColourDepth::Eight, {1, 7}},
      // The time: yellow on light magenta.
      {tk::kYellow, tk::kLightMagenta, ColourDepth::Direct, {0x393913, 0xff55ff}},  // olive
      {tk::kYellow, tk::kLightMagenta, ColourDepth::Palette256, {237, 207}},        // no dark yellow: grey
      {tk::kYellow, tk::kLightMagenta, ColourDepth::Sixteen, {0, 13}},
      {tk::kYellow, tk::kLightMagenta, ColourDepth::Eight, {7, 5, true}},  // bright white
  };
  for (const Case& c : cases) {
    tk::term::Palette raised(c.depth, tk::term::Contrast::Raised);
    EXPECT_EQ(raised.pen_for(c.fg, c.bg), c.expected)
        << kNames[c.fg] << " on " << kNames[c.bg] << ", depth " << static_cast<int>(c.depth);
  }
}

// --- a renderer that learns of more colours -----------------------------------

// A terminal described with eight colours that turns out to show the
// 256-colour set is painted again, every cell in the exact palette, with
// colour sequences its terminfo entry does not have.
using RendererColours = term_test::InUtf8<>;  // the model terminal reads UTF-8

TEST_F(RendererColours, AChangeOfDepthRepaintsEveryCellInTheNewColours) {
  const tk::term::TerminalDescription terminal = tk::term::load_terminal_description("xterm", 1);
  ASSERT_EQ(terminal.colours, ColourDepth::Eight);
  tk::term::CellConverter converter(tk::term::AmbiguousWidth::Narrow);
  tk::term::Renderer renderer(terminal, converter, {25, 80});
  vt::Model model(25, 80, false);
  tk::CellScreen screen;
  screen.fill(screen.bounds(), '#', tk::kLightCyan, tk::kRed);
  screen.put_text(3, 3, "1993/07/20", tk::kBrown, tk::kWhite, screen.bounds());
  model.feed(renderer.frame(screen, std::nullopt));
  EXPECT_EQ(vt::screen_difference(model, renderer, screen, converter, ColourDepth::Eight), std::nullopt);

  renderer.set_colours(ColourDepth::Palette256);
  EXPECT_EQ(renderer.colours(), ColourDepth::Palette256);
  const std::string repaint = renderer.repaint();
  model.feed(repaint);
  EXPECT_EQ(vt::screen_difference(model, renderer, screen, converter, ColourDepth::Palette256), std::nullopt);
  EXPECT_NE(repaint.find("\x1b[38;5;130;48;5;248m"), std::string::npos) << testing::PrintToString(repaint);
  EXPECT_TRUE(model.unknown().empty()) << model.unknown().front();

  // Back again, as a multiplexer's answer can have it.
  renderer.set_colours(ColourDepth::Eight);
  model.feed(renderer.frame(screen, std::nullopt));
  EXPECT_EQ(vt::screen_difference(model, renderer, screen, converter, ColourDepth::Eight), std::nullopt);
  EXPECT_TRUE(model.unknown().empty()) << model.unknown().front();
}

}  // namespace
