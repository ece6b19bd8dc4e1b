// SPDX-License-Identifier: MIT
// The progress marks: ○ on a box right at the first attempt, × on one
// missed, beside the boxes' colours; and nothing else of a round changes
// with them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "box_states.h"
#include "drill_session.h"

namespace drill {
namespace {

using testing::DrillSession;
using testing::kEveryBoxState;

// The progress boxes' text row and their inside, three columns each (the
// drill window stands at (1, 9)).
constexpr int kBoxRow = 17;
int box_column(int i) { return 11 + 6 * i; }
std::string box_text(const DrillSession& d, int i) {
  return d.row(kBoxRow).substr(static_cast<std::size_t>(box_column(i)), 3);
}

TEST(ProgressMarks, EveryStateOfABoxShowsItsMarkBesideItsColour) {
  for (const bool marks : {true, false}) {
    SCOPED_TRACE(marks ? "with the marks" : "without");
    DrillSession drill;
    drill.program.progress_marks = marks;
    testing::play_every_box_state(drill, [] {});
    for (int i = 0; i < kRoundLength; ++i) {
      const testing::BoxState& state = kEveryBoxState[i];
      EXPECT_EQ(box_text(drill, i), marks ? state.marked : state.plain) << "box " << i + 1;
      EXPECT_EQ(drill.cell(kBoxRow, box_column(i)).bg, state.background) << "box " << i + 1;
    }
    // The marks are only shown: the first-attempt count still reads the
    // boxes' colours.
    EXPECT_EQ(drill.program.state.seikai, 2);
  }
}

TEST(ProgressMarks, TheNextRoundStartsWithNumbersAgain) {
  DrillSession drill;
  drill.program.progress_marks = true;
  drill.choose_first_additions();
  drill.play_first_additions({1});
  EXPECT_EQ(box_text(drill, 0), " ○");
  EXPECT_EQ(box_text(drill, 1), " ×");
  drill.click_drill_quit();
  drill.choose_first_additions();
  drill.click_start();
  EXPECT_EQ(box_text(drill, 0), " 1 ");
  EXPECT_EQ(box_text(drill, 1), "   ");
}

// Two rounds played alike, with the marks and without: every screen of
// them the same, colours and all, but for the marks in the boxes.
TEST(ProgressMarks, AreAllThatChangesInARound) {
  std::vector<tk::CellScreen> screens[2];
  for (const bool marks : {false, true}) {
    DrillSession drill;
    drill.program.progress_marks = marks;
    std::vector<tk::CellScreen>& kept = screens[marks ? 1 : 0];
    const auto keep = [&] { kept.push_back(drill.screen()); };
    testing::play_every_box_state(drill, keep);
    for (int i = 5; i < kRoundLength; ++i) {
      drill.click_tile(testing::kFirstAdditionAnswers[i] - 1);
      keep();
      if (i + 1 == kRoundLength) break;
      drill.click_start();
      keep();
    }
    ASSERT_NE(drill.row(20).find("てん"), std::string::npos) << "the round has its results";
  }
  ASSERT_EQ(screens[0].size(), screens[1].size());
  int marked_cells = 0;
  for (std::size_t n = 0; n < screens[0].size(); ++n) {
    const tk::CellScreen &plain = screens[0][n], &marked = screens[1][n];
    for (int row = 0; row < tk::kScreenRows; ++row) {
      for (int col = 0; col < tk::kScreenColumns; ++col) {
        const tk::Cell &a = plain.at(row, col), &b = marked.at(row, col);
        ASSERT_EQ(a.fg, b.fg) << "screen " << n << " cell " << row << "," << col;
        ASSERT_EQ(a.bg, b.bg) << "screen " << n << " cell " << row << "," << col;
        if (a == b) continue;
        const bool in_a_box = row == kBoxRow && col >= box_column(0) && (col - box_column(0)) % 6 < 3;
        ASSERT_TRUE(in_a_box) << "screen " << n << " cell " << row << "," << col;
        ++marked_cells;
      }
    }
  }
  EXPECT_GT(marked_cells, 0);
}

}  // namespace
}  // namespace drill
