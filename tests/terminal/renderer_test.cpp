// SPDX-License-Identifier: MIT
// The renderer against a model terminal: whatever the frames, the terminal
// shows exactly the cell screen, in its colours, at every size, whether the
// terminal draws characters of ambiguous width in one column or two.

#include "toolkit/terminal/renderer.h"

#include <gtest/gtest.h>

#include <clocale>
#include <random>
#include <string>
#include <vector>

#include "screen_difference.h"
#include "vt_model.h"

namespace {

using tk::CellScreen;
using tk::Glyph;
using tk::term::AmbiguousWidth;
using tk::term::CellConverter;
using tk::term::Renderer;
using tk::term::TerminalDescription;
using tk::term::TerminalSize;

TerminalDescription description(const char* term) { return tk::term::load_terminal_description(term, 1); }

// The model's cells must be the screen's, and it must know every sequence.
void expect_terminal_shows(const vt::Model& model, const Renderer& renderer, const CellScreen& screen,
                           const CellConverter& converter, tk::term::ColourDepth depth, int frame) {
  ASSERT_TRUE(model.unknown().empty()) << model.unknown().front();
  const auto difference = vt::screen_difference(model, renderer, screen, converter, depth);
  ASSERT_FALSE(difference.has_value()) << "frame " << frame << ": " << *difference;
}

// Texts with every kind of character: single bytes, kana, full-width and
// ambiguous-width ones, frame lines, broken Shift-JIS.
const char* const kTexts[] = {"abc",   "あいう",   "○×※", "─│┌",  "ＡＢ",         "\xb1\xb2\xb3",
                              "x\x82", "\x81\x20", "#",   "%%%%", "ようい　どん", "\x07\x1b[1m"};

class RandomFrames : public testing::TestWithParam<std::tuple<const char*, AmbiguousWidth>> {
 protected:
  static void SetUpTestSuite() { std::setlocale(LC_CTYPE, "C.UTF-8"); }
};

TEST_P(RandomFrames, TheTerminalAlwaysShowsTheCellScreen) {
  const auto [term, ambiguous] = GetParam();
  const TerminalDescription terminal = description(term);
  CellConverter converter(ambiguous);
  std::mt19937 random(20261221);
  const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
  TerminalSize size{25, 80};
  vt::Model model(size.rows, size.columns, ambiguous == AmbiguousWidth::Wide);
  Renderer renderer(terminal, converter, size);
  CellScreen screen;
  for (int frame = 0; frame < 400; ++frame) {
    for (int change = pick(6); change >= 0; --change) {
      const tk::Rect area{pick(28) - 2, pick(84) - 2, pick(12) + 1, pick(40) + 1};
      const int fg = pick(16), bg = pick(16);
      switch (pick(6)) {
        case 0: screen.fill(area, static_cast<unsigned char>(" #%ab"[pick(5)]), fg, bg); break;
        case 1:
          screen.draw_box(area, pick(2) == 0 ? tk::FrameStyle::Single : tk::FrameStyle::Double, fg, bg,
                          screen.bounds());
          break;
        case 2:
          screen.set_margin({static_cast<unsigned char>("#% "[pick(3)]), Glyph::None, tk::CellPart::Single,
                             static_cast<std::uint8_t>(fg), static_cast<std::uint8_t>(bg)});
          break;
        default: {
          // Text at every column, up to the last, where a double-byte
          // character no longer fits.
          const int row = pick(tk::kScreenRows), col = pick(tk::kScreenColumns);
          screen.put_text(row, col, kTexts[pick(static_cast<int>(std::size(kTexts)))], fg, bg,
                          screen.bounds());
        }
      }
    }
    if (pick(40) == 0) {
      size = {25 + pick(8), 80 + pick(12)};
      model.resize(size.rows, size.columns);
      renderer.resize(size);
    }
    std::optional<tk::CursorPosition> cursor;
    if (pick(3) == 0) cursor = tk::CursorPosition{pick(tk::kScreenRows), pick(tk::kScreenColumns)};
    const std::string bytes = renderer.frame(screen, cursor);
    model.feed(bytes);
    expect_terminal_shows(model, renderer, screen, converter, terminal.colours, frame);
    if (HasFatalFailure()) return;
    if (!terminal.cursor_invisible.empty()) {
      EXPECT_EQ(model.cursor_visible(), cursor.has_value());
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Terminals, RandomFrames,
                         testing::Combine(testing::Values("xterm-256color", "tmux-256color", "xterm",
                                                          "screen", "vt100"),
                                          testing::Values(AmbiguousWidth::Narrow, AmbiguousWidth::Wide)),
                         [](const auto& test) {
                           std::string name = std::get<0>(test.param);
                           for (char& c : name) {
                             if (c == '-') c = '_';
                           }
                           return name +
                                  (std::get<1>(test.param) == AmbiguousWidth::Wide ? "_wide" : "_narrow");
                         });

class Renderer80x25 : public testing::Test {
 protected:
  static void SetUpTestSuite() { std::setlocale(LC_CTYPE, "C.UTF-8"); }
  void draw() {
    model.forget_printed();
    last = renderer.frame(screen, std::nullopt);
    model.feed(last);
  }
  TerminalDescription terminal = description("xterm-256color");
  CellConverter converter{AmbiguousWidth::Narrow};
  vt::Model model{25, 80, false};
  Renderer renderer{terminal, converter, {25, 80}};
  CellScreen screen;
  std::string last;
};

TEST_F(Renderer80x25, WritesOnlyWhatChanged) {
  screen.fill(screen.bounds(), '#', tk::kLightCyan, tk::kRed);
  draw();
  draw();
  EXPECT_EQ(last, "") << "nothing changed, nothing written";
  screen.put_text(10, 30, "ヨロシイ", tk::kBlack, tk::kLightRed, screen.bounds());
  draw();
  EXPECT_LT(last.size(), 40u) << testing::PrintToString(last);
  for (int col = 0; col < 80; ++col) EXPECT_EQ(model.printed(10, col), col >= 30 && col < 38) << col;
}

// A frame line drawn in one column by a font made for two spills into the
// next cells; when it goes, the cells beside it are written again, so none
// of its ink stays behind.
TEST_F(Renderer80x25, RewritesTheNeighboursOfAFrameLineThatGoes) {
  screen.fill(screen.bounds(), '%', tk::kCyan, tk::kDarkGrey);
  screen.draw_box({2, 52, 3, 12}, tk::FrameStyle::Double, tk::kBlack, tk::kWhite, screen.bounds());
  draw();
  screen.fill({2, 52, 3, 12}, '%', tk::kCyan, tk::kDarkGrey);
  draw();
  for (int row = 2; row <= 4; ++row) {
    EXPECT_TRUE(model.printed(row, 64)) << "right of the frame, row " << row;
    EXPECT_TRUE(model.printed(row, 51)) << "left of the frame, row " << row;
    EXPECT_FALSE(model.printed(row, 66)) << "further off, row " << row;
  }
}

// The first frame on a terminal that draws box lines two columns wide,
// drawn as if they were one, is put right by the frame after the answer.
TEST_F(Renderer80x25, ARepaintInTheOtherWidthMendsEverything) {
  vt::Model wide(25, 80, true);
  screen.fill(screen.bounds(), '#', tk::kLightCyan, tk::kRed);
  screen.draw_box({2, 9, 20, 62}, tk::FrameStyle::Single, tk::kDarkGrey, tk::kWhite, screen.bounds());
  screen.put_text(10, 20, "○と×", tk::kBlack, tk::kWhite, screen.bounds());
  wide.feed(renderer.frame(screen, std::nullopt));
  converter.set_ambiguous_width(AmbiguousWidth::Wide);
  renderer.invalidate();
  wide.feed(renderer.frame(screen, std::nullopt));
  expect_terminal_shows(wide, renderer, screen, converter, terminal.colours, 1);
}

TEST_F(Renderer80x25, ColoursGoInOneSequence) {
  screen.put_text(0, 0, "x", tk::kBrown, tk::kWhite, screen.bounds());
  draw();
  EXPECT_NE(last.find("\x1b[38;5;130;48;5;248m"), std::string::npos) << testing::PrintToString(last);
}

TEST(RendererSize, TooSmallATerminalGetsTheMessageAlone) {
  std::setlocale(LC_CTYPE, "C.UTF-8");
  const TerminalDescription terminal = description("xterm-256color");
  CellConverter converter(AmbiguousWidth::Narrow);
  Renderer renderer(terminal, converter, {24, 80});
  vt::Model model(24, 80, false);
  EXPECT_EQ(renderer.frame(CellScreen{}, std::nullopt), "");
  model.feed(renderer.size_message());
  EXPECT_NE(model.text().find("Please make the window"), std::string::npos);
  EXPECT_NE(model.text().find(reinterpret_cast<const char*>(u8"ひろげてください")), std::string::npos);
  EXPECT_FALSE(model.cursor_visible());
  EXPECT_TRUE(model.unknown().empty());
}

}  // namespace
