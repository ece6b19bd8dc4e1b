// SPDX-License-Identifier: MIT
// The renderer against a model terminal: whatever the frames, the terminal
// shows exactly the cell screen, in its colours, at every size (or, too
// small for the screen's content, the message that asks for more), whether
// the terminal draws characters of ambiguous width in one column or two.

#include "toolkit/terminal/renderer.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "screen_difference.h"
#include "utf8.h"
#include "vt_model.h"

namespace {

using term_test::InUtf8;  // the model terminal reads UTF-8
using tk::CellScreen;
using tk::Glyph;
using tk::term::AmbiguousWidth;
using tk::term::CellConverter;
using tk::term::Renderer;
using tk::term::TerminalDescription;
using tk::term::TerminalSize;

// A repaint of the drawn part on a terminal without a repeat: a byte a
// cell, and a cursor move a row.
constexpr long kDrawnCellsBytes = (tk::term::kDrawnCells + 32L) * tk::term::kDrawnCells;

TerminalDescription description(const char* term) { return tk::term::load_terminal_description(term, 1); }

// The model's cells must be the screen's, and it must know every sequence.
void expect_terminal_shows(const vt::Model& model, const Renderer& renderer, const CellScreen& screen,
                           const CellConverter& converter, tk::term::ColourDepth depth, int frame) {
  ASSERT_TRUE(model.unknown().empty()) << model.unknown().front();
  const auto difference = vt::screen_difference(model, renderer, screen, converter, depth);
  ASSERT_FALSE(difference.has_value()) << "frame " << frame << ": " << *difference;
}

// A hidden cursor at the start of a row whose first cell holds nothing that
// a font made for two columns spills, drawn in one: a terminal that draws
// the cell under its cursor again on its own wipes nothing there.
void expect_parked(const vt::Model& model, AmbiguousWidth ambiguous, int frame) {
  EXPECT_EQ(model.cursor_column(), 0) << "frame " << frame;
  if (ambiguous == AmbiguousWidth::Narrow) {
    EXPECT_FALSE(vt::ambiguous_width(model.at(model.cursor_row(), 0)))
        << "frame " << frame << ", row " << model.cursor_row();
  }
}

// The size the too-small message names: the content area's.
std::string least_size(const CellScreen& screen) {
  return std::to_string(screen.content().width) + "x" + std::to_string(screen.content().height);
}

// Texts with every kind of character: single bytes, kana, full-width and
// ambiguous-width ones, frame lines, broken Shift-JIS.
const char* const kTexts[] = {"abc",   "あいう",   "○×※", "─│┌",  "ＡＢ",         "\xb1\xb2\xb3",
                              "x\x82", "\x81\x20", "#",   "%%%%", "ようい　どん", "\x07\x1b[1m"};

class RandomFrames : public InUtf8<testing::TestWithParam<std::tuple<const char*, AmbiguousWidth>>> {};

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
      size = {20 + pick(13), 70 + pick(22)};
      model.resize(size.rows, size.columns);
      renderer.resize(size);
    }
    if (pick(60) == 0) screen.set_content({pick(4), pick(8), 18 + pick(8), 66 + pick(15)});
    std::optional<tk::CursorPosition> cursor;
    if (pick(3) == 0) cursor = tk::CursorPosition{pick(tk::kScreenRows), pick(tk::kScreenColumns)};
    const std::string bytes = renderer.frame(screen, cursor);
    model.feed(bytes);
    if (renderer.too_small()) {
      ASSERT_NE(model.text().find("at least " + least_size(screen)), std::string::npos) << model.text();
      continue;
    }
    expect_terminal_shows(model, renderer, screen, converter, terminal.colours, frame);
    if (HasFatalFailure()) return;
    if (!terminal.cursor_invisible.empty()) {
      EXPECT_EQ(model.cursor_visible(), cursor.has_value());
    }
    if (!cursor) expect_parked(model, ambiguous, frame);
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

class Renderer80x25 : public InUtf8<> {
 protected:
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
  EXPECT_LE(last.size(), 40u) << testing::PrintToString(last);  // with the cursor parked after
  for (int col = 0; col < 80; ++col) EXPECT_EQ(model.printed(10, col), col >= 30 && col < 38) << col;
}

// A frame line drawn in one column by a font made for two spills into the
// next cells; when it goes, the cells beside it are drawn again, so none
// of its ink stays behind (even by a terminal that skips a character written
// over the same one).
TEST_F(Renderer80x25, RewritesTheNeighboursOfAFrameLineThatGoes) {
  screen.fill(screen.bounds(), '%', tk::kCyan, tk::kDarkGrey);
  screen.draw_box({2, 52, 3, 12}, tk::FrameStyle::Double, tk::kBlack, tk::kWhite, screen.bounds());
  draw();
  screen.fill({2, 52, 3, 12}, '%', tk::kCyan, tk::kDarkGrey);
  draw();
  for (int row = 2; row <= 4; ++row) {
    EXPECT_TRUE(model.redrawn(row, 64)) << "right of the frame, row " << row;
    EXPECT_TRUE(model.redrawn(row, 51)) << "left of the frame, row " << row;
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

// The frame ends after a square by the right edge, and on a terminal as
// narrow as the windows, whose first column holds a window's left edge on
// most rows: the cursor is parked at the start of the frame's own row, or
// of one without a frame line, at the cost of a carriage return.
TEST_F(Renderer80x25, TheHiddenCursorIsParkedWhereNothingSpills) {
  screen.fill(screen.bounds(), '%', tk::kCyan, tk::kDarkGrey);
  draw();
  screen.put_text(7, 76, "■", tk::kBlack, tk::kWhite, screen.bounds());
  draw();
  EXPECT_EQ(model.cursor_row(), 7);
  EXPECT_EQ(model.cursor_column(), 0);
  EXPECT_EQ(last.back(), '\r');

  renderer.resize({22, 73});
  model.resize(22, 73);
  screen.set_content({1, 3, 22, 73});
  screen.draw_box({1, 3, 20, 40}, tk::FrameStyle::Single, tk::kBlack, tk::kWhite, screen.bounds());
  draw();
  screen.put_text(9, 10, "○", tk::kBlack, tk::kWhite, screen.bounds());
  draw();
  EXPECT_EQ(model.cursor_column(), 0);
  EXPECT_NE(model.cursor_row(), 8) << "row 9 of the screen starts with the window's edge";
  EXPECT_FALSE(vt::ambiguous_width(model.at(model.cursor_row(), 0))) << model.cursor_row();
}

TEST_F(Renderer80x25, ColoursGoInOneSequence) {
  screen.put_text(0, 0, "x", tk::kBrown, tk::kWhite, screen.bounds());
  draw();
  EXPECT_NE(last.find("\x1b[38;5;130;48;5;248m"), std::string::npos) << testing::PrintToString(last);
}

// When a character drawn in one column though of ambiguous width changes
// (goes, comes or becomes another), a font made for two columns may have
// spilled it both ways: its neighbours are written again. Where nothing
// ambiguous changes, or it is drawn two columns wide, only the change is.
struct SpillCase {
  const char* name;
  const char* before;
  const char* after;  // at column 20 of row 5: a unit of two cells between two single ones
  AmbiguousWidth width;
  std::vector<int> drawn;  // the columns drawn again, of 18-25
};

void PrintTo(const SpillCase& c, std::ostream* os) { *os << c.name; }

class Spill : public InUtf8<testing::TestWithParam<SpillCase>> {};

TEST_P(Spill, RewritesTheNeighboursOfAnAmbiguousCharacterDrawnInOneColumn) {
  const SpillCase& c = GetParam();
  const TerminalDescription terminal = description("xterm-256color");
  CellConverter converter(c.width);
  Renderer renderer(terminal, converter, {25, 80});
  vt::Model model(25, 80, c.width == AmbiguousWidth::Wide);
  CellScreen screen;
  screen.fill(screen.bounds(), ' ', tk::kBlue, tk::kWhite);
  screen.put_text(5, 20, c.before, tk::kBlue, tk::kWhite, screen.bounds());
  model.feed(renderer.frame(screen, std::nullopt));
  model.forget_printed();
  screen.put_text(5, 20, c.after, tk::kBlue, tk::kWhite, screen.bounds());
  model.feed(renderer.frame(screen, std::nullopt));
  // Drawn again even by a terminal that skips a character written over the
  // same one.
  std::vector<int> drawn;
  for (int col = 18; col < 26; ++col) {
    if (model.redrawn(5, col)) drawn.push_back(col);
  }
  EXPECT_EQ(drawn, c.drawn);
  expect_terminal_shows(model, renderer, screen, converter, terminal.colours, 1);
}

INSTANTIATE_TEST_SUITE_P(
    Characters, Spill,
    testing::Values(
        SpillCase{"a_square_goes", "a■b", "aあb", AmbiguousWidth::Narrow, {20, 21, 22, 23}},
        SpillCase{"a_square_comes", "aあb", "a■b", AmbiguousWidth::Narrow, {20, 21, 22, 23}},
        SpillCase{"a_circle_becomes_a_mark", "a○b", "a※b", AmbiguousWidth::Narrow, {20, 21, 22, 23}},
        SpillCase{"nothing_ambiguous", "aあb", "aいb", AmbiguousWidth::Narrow, {21, 22}},
        SpillCase{"a_neighbour_of_a_square_that_stays", "a■b", "c■b", AmbiguousWidth::Narrow, {20}},
        SpillCase{"drawn_two_columns_wide", "a■b", "aあb", AmbiguousWidth::Wide, {21, 22}}),
    [](const auto& test) { return std::string(test.param.name); });

// A terminal smaller than the screen shows the part of it that holds the
// content area, centred on it where there is room; one larger shows the
// whole screen centred on the desktop. A double-byte character that the
// terminal's edge cuts leaves a blank.
struct ViewportCase {
  int rows, columns;
  int top, left;  // where the screen's top left cell stands on the terminal
};

void PrintTo(const ViewportCase& c, std::ostream* os) { *os << c.columns << "x" << c.rows; }

class Viewport : public InUtf8<testing::TestWithParam<ViewportCase>> {};

TEST_P(Viewport, ShowsThePartOfTheScreenThatHoldsTheContent) {
  const ViewportCase& c = GetParam();
  const TerminalDescription terminal = description("xterm-256color");
  CellConverter converter(AmbiguousWidth::Narrow);
  Renderer renderer(terminal, converter, {c.rows, c.columns});
  vt::Model model(c.rows, c.columns, false);
  CellScreen screen;
  screen.set_margin({'#', Glyph::None, tk::CellPart::Single, tk::kLightCyan, tk::kRed});
  screen.fill(screen.bounds(), '#', tk::kLightCyan, tk::kRed);
  screen.set_content({1, 3, 22, 73});
  screen.draw_box(screen.content(), tk::FrameStyle::Single, tk::kBlack, tk::kWhite, screen.bounds());
  for (int row = 0; row < tk::kScreenRows; ++row) {
    screen.put_text(row, 2, "あ", tk::kBlack, tk::kWhite, screen.bounds());
    screen.put_text(row, 75, "い", tk::kBlack, tk::kWhite, screen.bounds());
  }
  model.feed(renderer.frame(screen, tk::CursorPosition{24, 40}));
  EXPECT_FALSE(renderer.too_small());
  EXPECT_EQ(renderer.top(), c.top);
  EXPECT_EQ(renderer.left(), c.left);
  expect_terminal_shows(model, renderer, screen, converter, terminal.colours, 0);
  EXPECT_EQ(model.cursor_visible(), c.top + 24 < c.rows);
}

INSTANTIATE_TEST_SUITE_P(Sizes, Viewport,
                         testing::Values(ViewportCase{25, 80, 0, 0}, ViewportCase{24, 80, 0, 0},
                                         ViewportCase{23, 80, -1, 0}, ViewportCase{22, 73, -1, -3},
                                         ViewportCase{22, 78, -1, -1}, ViewportCase{24, 76, 0, -2},
                                         ViewportCase{30, 100, 2, 10}, ViewportCase{23, 100, -1, 10}),
                         [](const auto& test) {
                           return std::to_string(test.param.columns) + "x" + std::to_string(test.param.rows);
                         });

using RendererSize = InUtf8<>;

// One row or one column short of the content area: the message alone,
// naming the least size that works, and only once.
TEST_F(RendererSize, TooSmallForTheContentTheTerminalGetsTheMessageAlone) {
  const TerminalDescription terminal = description("xterm-256color");
  CellConverter converter(AmbiguousWidth::Narrow);
  for (const TerminalSize size : {TerminalSize{21, 80}, TerminalSize{25, 72}, TerminalSize{3, 12}}) {
    SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.rows));
    Renderer renderer(terminal, converter, size);
    vt::Model model(size.rows, size.columns, false);
    CellScreen screen;
    screen.set_content({1, 3, 22, 73});
    screen.put_text(5, 5, "HELLO", tk::kWhite, tk::kBlack, screen.bounds());
    model.feed(renderer.frame(screen, std::nullopt));
    EXPECT_TRUE(renderer.too_small());
    const std::string text = model.text();
    EXPECT_EQ(text.find("HELLO"), std::string::npos);
    if (size.columns >= 22) {
      EXPECT_NE(text.find("Please make the window"), std::string::npos) << text;
      EXPECT_NE(text.find("at least 73x22"), std::string::npos) << text;
      EXPECT_NE(text.find(reinterpret_cast<const char*>(u8"ウィンドウを 73x22 いじょうに")),
                std::string::npos);
    } else {
      EXPECT_NE(text.find(reinterpret_cast<const char*>(u8"ひろげてくだ")), std::string::npos) << text;
    }
    EXPECT_FALSE(model.cursor_visible());
    EXPECT_TRUE(model.unknown().empty()) << model.unknown().front();
    EXPECT_EQ(renderer.frame(screen, std::nullopt), "") << "shown once";
  }
}

// However large the terminal says it is, a repaint draws at most
// kDrawnCells rows and columns round the screen and clears what lies
// beyond, once, in the terminal's own colours: on a terminal without a
// repeat, the bytes of a repaint stay about one per drawn cell.
TEST_F(RendererSize, AHugeTerminalIsDrawnOnlyRoundTheScreen) {
  const TerminalDescription terminal = description("screen");
  ASSERT_TRUE(terminal.repeat_char.empty());
  CellConverter converter(AmbiguousWidth::Narrow);
  CellScreen screen;
  screen.set_margin({'#', Glyph::None, tk::CellPart::Single, tk::kLightCyan, tk::kRed});
  for (const TerminalSize size : {TerminalSize{65535, 65535}, TerminalSize{10000, 10000}}) {
    SCOPED_TRACE(size.rows);
    Renderer renderer(terminal, converter, size);
    const std::string first = renderer.frame(screen, std::nullopt);
    EXPECT_LT(first.size(), std::size_t{kDrawnCellsBytes});
    const std::string clear = terminal.exit_attributes + terminal.clear_screen;
    EXPECT_EQ(first.find(clear), 0u);
    EXPECT_EQ(first.find(terminal.clear_screen, clear.size()), std::string::npos) << "cleared once";
    screen.put_text(3, 3, "x", tk::kWhite, tk::kBlack, screen.bounds());
    EXPECT_LT(renderer.frame(screen, std::nullopt).size(), 40u);
    screen.set_margin({'%', Glyph::None, tk::CellPart::Single, tk::kCyan, tk::kDarkGrey});
    const std::string new_desktop = renderer.frame(screen, std::nullopt);
    EXPECT_LT(new_desktop.size(), std::size_t{kDrawnCellsBytes});
    EXPECT_EQ(new_desktop.find(terminal.clear_screen), std::string::npos);
  }
}

// A model terminal wider than the drawn part: beyond it, the terminal's own
// blank; within it, the desktop and the screen.
TEST_F(RendererSize, BeyondTheDrawnPartTheTerminalIsBlank) {
  const TerminalDescription terminal = description("xterm-256color");
  CellConverter converter(AmbiguousWidth::Narrow);
  const TerminalSize size{27, tk::term::kDrawnCells + 101};
  Renderer renderer(terminal, converter, size);
  vt::Model model(size.rows, size.columns, false);
  CellScreen screen;
  screen.set_margin({'#', Glyph::None, tk::CellPart::Single, tk::kLightCyan, tk::kRed});
  screen.fill(screen.bounds(), ' ', tk::kWhite, tk::kBlue);
  model.feed(renderer.frame(screen, std::nullopt));
  EXPECT_EQ(renderer.drawn_area(), (tk::Rect{0, 50, 27, tk::term::kDrawnCells}));
  expect_terminal_shows(model, renderer, screen, converter, terminal.colours, 0);
  EXPECT_EQ(model.at(0, 49), U' ');
  EXPECT_EQ(model.at(0, 50), U'#');
}

}  // namespace
