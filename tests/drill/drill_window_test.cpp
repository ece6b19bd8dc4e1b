// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drill_session.h"

namespace drill {
namespace {

using testing::DrillSession;

// The drill window stands at (1, 9); its client area starts at (2, 10).
constexpr int kClientTop = 2, kClientLeft = 10;

TEST(DrillWindow, ItsControlsAsAFreshRoundShowsThem) {
  DrillSession drill;
  drill.choose_first_additions();
  EXPECT_EQ(drill.drill_window().top(), 1);
  EXPECT_EQ(drill.drill_window().left(), 9);
  // Each string covers the 60 columns of one client row. A double-byte character is two bytes and
  // fills two cells, so rows with Japanese text look shorter here but still line up with the
  // screen by byte offset.
  const std::vector<std::string> client = {
      "*=============* +------------------+  *==============*      ",
      "|             | |*===* *===* *===* |  | ようい　どん |      ",
      "*=============* ||１ | |２ | |３ | |  *==============*      ",
      "                |*===* *===* *===* |                        ",
      "                |*===* *===* *===* |  +-----------+         ",
      "                ||４ | |５ | |６ | |  |           |         ",
      "                |*===* *===* *===* |  +-----------+         ",
      "                |*===* *===* *===* |                        ",
      "                ||７ | |８ | |９ | |                        ",
      "                |*===* *===* *===* |                        ",
      "                |    *=======*     |                        ",
      "                |    | １０  |     |                        ",
      "                |    *=======*     |                        ",
      "                +------------------+                        ",
      "+---+ +---+ +---+ +---+ +---+ +---+ +---+ +---+ +---+ +---+ ",
      "|   | |   | |   | |   | |   | |   | |   | |   | |   | |   | ",
      "+---+ +---+ +---+ +---+ +---+ +---+ +---+ +---+ +---+ +---+ ",
      "+---------------------------------------------++----------+ ",
      "|                                             ||  おわり  | ",
      "+---------------------------------------------++----------+ ",
  };
  drill.expect_picture(kClientTop, kClientLeft, client);
  // The twenty client rows end at row 21, so the bottom border is row 22: a corner at column 9, 60
  // dashes and the other corner.
  EXPECT_EQ(drill.row(22).substr(9, 62), "+" + std::string(60, '-') + "+");

  const struct {
    const char* what;
    // The cell sampled for each control. Frame1 is read in the gap between the first two tiles, at
    // column 32, since its own brown shows only where no tile covers it; the tiles are read on
    // their digits.
    int row, col, fg, bg;
  } colours[] = {
      {"window", 5, 10, tk::kBlack, tk::kWhite},      {"mondai", 3, 11, tk::kBlack, tk::kLightGreen},
      {"start", 3, 50, tk::kBlack, tk::kWhite},       {"Command1", 7, 49, tk::kBlack, tk::kWhite},
      {"Frame1", 3, 32, tk::kBlack, tk::kBrown},      {"lblkotae(0)", 4, 28, tk::kBlue, tk::kWhite},
      {"lblkotae(9)", 13, 33, tk::kBlue, tk::kWhite}, {"kai(0)", 17, 11, tk::kBlack, tk::kWhite},
      {"kai(9)", 17, 65, tk::kBlack, tk::kWhite},     {"Text2", 20, 11, tk::kBlack, tk::kWhite},
      {"quit", 20, 59, tk::kBlack, tk::kWhite},
  };
  for (const auto& c : colours) {
    EXPECT_EQ(drill.cell(c.row, c.col).fg, c.fg) << c.what;
    EXPECT_EQ(drill.cell(c.row, c.col).bg, c.bg) << c.what;
  }
  // Two of these cells touch the window's outside, (10, 8) left of its border and (23, 40) below
  // it, so a window one cell too large or out of place fails here.
  for (const auto& [r, c] : testing::kDesktopCells) {
    EXPECT_EQ(drill.cell(r, c).byte, '%');
    EXPECT_EQ(drill.cell(r, c).fg, tk::kCyan);
    EXPECT_EQ(drill.cell(r, c).bg, tk::kDarkGrey);
  }
}

TEST(DrillWindow, TabCyclesThroughTheButtonsTheScoreAndTheProgressBoxes) {
  DrillSession drill;
  drill.choose_first_additions();
  std::vector<std::string> cycle = {drill.focused_name()};
  // There are fourteen stops: start, quit, Text2, Command1 and ten boxes. Fourteen presses
  // therefore come back to "start", which makes fifteen names. The answer tiles are not among them
  // and are reached by clicking.
  for (int i = 0; i < 14; ++i) {
    drill.press(tk::Key::Tab);
    cycle.push_back(drill.focused_name());
  }
  EXPECT_EQ(cycle, (std::vector<std::string>{"start", "quit", "Text2", "Command1", "kai(0)", "kai(1)",
                                             "kai(2)", "kai(3)", "kai(4)", "kai(5)", "kai(6)", "kai(7)",
                                             "kai(8)", "kai(9)", "start"}));
}

// A fresh round has the focus on "start", so Enter needs no Tab before it. The second Enter comes
// with 1+1 unanswered: the round moves on to 1+2 all the same, and `kaisuu` counts both problems.
TEST(DrillWindow, EnterOnStartPresentsTheNextProblem) {
  DrillSession drill;
  drill.choose_first_additions();
  drill.press(tk::Key::Enter);
  // The 13 columns between the borders of the problem's box; the table's " 1+1" appears there in
  // double-width characters, its leading space included.
  EXPECT_EQ(drill.row(3).substr(11, 13), "  　１＋１   ");
  drill.press(tk::Key::Enter);
  EXPECT_EQ(drill.row(3).substr(11, 13), "  　１＋２   ");
  EXPECT_EQ(drill.program.state.kaisuu, 2);
}

}  // namespace
}  // namespace drill
