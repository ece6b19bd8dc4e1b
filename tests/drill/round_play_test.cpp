// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drill_session.h"

namespace drill {
namespace {

using testing::DrillSession;
using testing::kFirstAdditionAnswers;

// Where the drill window shows its state (the window stands at (1, 9)).
std::string problem(const DrillSession& d) { return d.row(3).substr(11, 13); }
// Eleven columns hold either message: モウイチド is five full-width characters and takes one space
// after it, 5 * 2 + 1 = 11.
std::string feedback(const DrillSession& d) { return d.row(7).substr(49, 11); }
int feedback_colour(const DrillSession& d) { return d.cell(7, 49).bg; }
// Boxes repeat every six columns from column 11 with three columns inside, so the last one, `i` =
// 9, is read at columns 65-67. `i` counts from 0, the numbers shown in the boxes from 1.
std::string box_text(const DrillSession& d, int i) {
  return d.row(17).substr(static_cast<std::size_t>(11 + 6 * i), 3);
}
const tk::Cell& box_cell(const DrillSession& d, int i) { return d.cell(17, 11 + 6 * i); }
// Trailing spaces are cut so that messages of different lengths compare directly. On a blank label
// find_last_not_of gives npos, and npos + 1 wraps to 0, which yields an empty string.
std::string score(const DrillSession& d) {
  const std::string text = d.row(20).substr(11, 45);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}
const tk::Cell& score_cell(const DrillSession& d) { return d.cell(20, 11); }
// Searches the drawn row for the button's caption, so a hidden button reads as absent.
bool start_shown(const DrillSession& d) { return d.row(3).find("ようい　どん") != std::string::npos; }

TEST(RoundPlay, StartPresentsTheProblemInFullWidthAndMarksItsBox) {
  DrillSession drill;
  drill.choose_first_additions();
  drill.click_start();
  // Four full-width characters and five spaces fill the 13 columns. The leading space of the text
  // " 1+1" is widened as well.
  EXPECT_EQ(problem(drill), "  　１＋１   ");
  EXPECT_EQ(box_text(drill, 0), " 1 ");
  EXPECT_EQ(box_cell(drill, 0).bg, tk::kBrightWhite);
  EXPECT_EQ(box_cell(drill, 0).fg, tk::kLightRed);
  EXPECT_EQ(box_cell(drill, 1).bg, tk::kWhite) << "the next box is not marked yet";
}

TEST(RoundPlay, APerfectRoundShowsTheTimeAndFullMarks) {
  DrillSession drill;
  drill.clock.set(36000.5);  // problem 1 at 36000 s; each tile click a second later
  drill.choose_first_additions();
  drill.play_first_additions();

  EXPECT_EQ(score(drill), "　１００てん。よくできました。かんしんです。");
  EXPECT_EQ(score_cell(drill).bg, tk::kRed);
  EXPECT_EQ(score_cell(drill).fg, tk::kBrightWhite);
  EXPECT_EQ(drill.row(10).substr(48, 15), "+------------+ ") << "time is 14 wide";
  // Ten tile clicks of one second each take the clock from 36000.5 to 36010.5, so ten seconds are
  // shown. The start clicks add nothing.
  EXPECT_EQ(drill.row(11).substr(48, 14), "|　１０びょう|");
  EXPECT_EQ(drill.cell(11, 49).bg, tk::kLightMagenta);
  EXPECT_EQ(drill.cell(11, 49).fg, tk::kYellow);
  EXPECT_EQ(feedback(drill), " ヨロシイ  ");
  EXPECT_FALSE(start_shown(drill));
  // The tenth start hid the `start` button, so the focus ends on `quit`.
  EXPECT_EQ(drill.focused_name(), "quit");
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(box_text(drill, i), i < 9 ? " " + std::to_string(i + 1) + " " : " 10");
    EXPECT_EQ(box_cell(drill, i).bg, tk::kCyan);
  }
}

TEST(RoundPlay, TheScoreCountsFirstAttemptSuccesses) {
  // The rows stand on both sides of the change of message: two misses give 8 * 10 = 80 and the
  // praise, three give 70 and the encouragement. `missed` holds problem indexes counted from 0.
  const struct {
    std::vector<int> missed;
    const char* message;
    int fg, bg;
  } cases[] = {
      {{3, 7}, "　８０てん。よくできました。かんしんです。", tk::kBrightWhite, tk::kRed},
      {{0, 4, 9}, "　７０てん。 つぎは　がんばりましょう。", tk::kYellow, tk::kGreen},
      {{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}, "　０てん。 つぎは　がんばりましょう。", tk::kYellow, tk::kGreen},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.missed.size());
    DrillSession drill;
    drill.choose_first_additions();
    drill.play_first_additions(c.missed);
    EXPECT_EQ(drill.program.state.seikai, 10 - static_cast<int>(c.missed.size()));
    EXPECT_EQ(score(drill), c.message);
    EXPECT_EQ(score_cell(drill).fg, c.fg);
    EXPECT_EQ(score_cell(drill).bg, c.bg);
    // A missed box turns cyan too once its right answer comes, so the final colours do not tell
    // which problems were missed.
    for (int i = 0; i < 10; ++i) EXPECT_EQ(box_cell(drill, i).bg, tk::kCyan) << "every box ends answered";
  }
}

TEST(RoundPlay, AWrongAnswerAsksForAnotherTryAndTheRightOneThenDoesNotCount) {
  DrillSession drill;
  drill.choose_first_additions();
  drill.click_start();
  drill.click_tile(0);  // 1 + 1 is not 1
  EXPECT_EQ(feedback(drill), "モウイチド ");
  EXPECT_EQ(feedback_colour(drill), tk::kLightCyan);
  EXPECT_EQ(box_cell(drill, 0).bg, tk::kBlue);
  EXPECT_EQ(problem(drill), "  　１＋１   ") << "the problem stays for another try";

  drill.press(tk::Key::Tab);  // the focus wanders off while the child thinks
  // Tiles count from 0, so tile 1 gives the answer 2.
  drill.click_tile(1);
  EXPECT_EQ(feedback(drill), " ヨロシイ  ");
  EXPECT_EQ(feedback_colour(drill), tk::kLightRed);
  EXPECT_EQ(box_cell(drill, 0).bg, tk::kCyan);
  EXPECT_EQ(problem(drill), std::string(13, ' '));
  EXPECT_EQ(drill.program.state.seikai, 0);
  // Tab had moved the focus away; the right answer brings it back to `start`, ready for the next
  // problem.
  EXPECT_EQ(drill.focused_name(), "start");

  drill.click_start();
  EXPECT_EQ(feedback(drill), std::string(11, ' ')) << "the next problem clears the feedback";
  EXPECT_EQ(feedback_colour(drill), tk::kWhite);
}

TEST(RoundPlay, ATileClickedWithNoProblemShownCountsAsWrong) {
  DrillSession drill;
  drill.choose_first_additions();
  // Takes the answer itself, unlike click_tile, which takes the answer less one.
  drill.present_and_answer(2);
  ASSERT_EQ(drill.program.state.seikai, 1);
  drill.click_tile(1);  // the right answer to the problem no longer shown
  EXPECT_EQ(feedback(drill), "モウイチド ");
  EXPECT_EQ(box_cell(drill, 0).bg, tk::kBlue) << "even a box already answered";
  EXPECT_EQ(drill.program.state.seikai, 1);

  // After the results as well: the last box turns, the score stays.
  for (int i = 1; i < 10; ++i) drill.present_and_answer(kFirstAdditionAnswers[i]);
  const std::string results = score(drill);
  // Tile 4 gives 5, the answer to the last problem, 4+1. With that problem cleared from the screen
  // it still counts as wrong.
  drill.click_tile(4);
  EXPECT_EQ(feedback(drill), "モウイチド ");
  EXPECT_EQ(box_cell(drill, 9).bg, tk::kBlue);
  EXPECT_EQ(score(drill), results);
  // Boxes 0 and 9 turned blue only after their successes had been counted, and a later colour
  // change takes nothing back.
  EXPECT_EQ(drill.program.state.seikai, 10);
}

TEST(RoundPlay, ATileClickedBeforeTheFirstProblemIsIgnored) {
  DrillSession drill;
  drill.choose_first_additions();
  drill.click_tile(1);
  EXPECT_EQ(feedback(drill), std::string(11, ' '));
  EXPECT_EQ(feedback_colour(drill), tk::kWhite);
  for (int i = 0; i < 10; ++i) EXPECT_EQ(box_cell(drill, i).bg, tk::kWhite);
  // No problem has been presented, so there is no current box for the click to turn blue.
  EXPECT_EQ(drill.program.state.kaisuu, 0);
}

TEST(RoundPlay, TheTenthStartHidesTheButtonAndSkippedProblemsNeverCount) {
  DrillSession drill;
  drill.choose_first_additions();
  // Enter outside a button presses the default button, `start`.
  drill.click_control(drill.drill_control("Text2"));
  ASSERT_EQ(drill.focused_name(), "Text2");
  drill.press(tk::Key::Enter);
  EXPECT_EQ(problem(drill), "  　１＋１   ");
  // Eight more starts present problems 2 to 9 without an answer in between; the button has to
  // survive each of them.
  for (int i = 1; i < 9; ++i) {
    drill.click_start();
    ASSERT_TRUE(start_shown(drill)) << i;
  }
  drill.click_start();
  EXPECT_FALSE(start_shown(drill));
  EXPECT_EQ(problem(drill), "  　４＋１   ");
  for (int i = 0; i < 10; ++i) EXPECT_EQ(box_cell(drill, i).bg, tk::kBrightWhite);

  // A hidden default button takes no Enter.
  drill.click_control(drill.drill_control("Text2"));
  drill.press(tk::Key::Enter);
  // `kaisuu` would have moved past 10 if Enter had still reached the button.
  EXPECT_EQ(drill.program.state.kaisuu, 10);
  EXPECT_EQ(problem(drill), "  　４＋１   ");

  // Answering the tenth problem brings up the results even though nine were skipped: one success
  // gives 1 * 10 = 10 points.
  drill.click_tile(4);
  EXPECT_EQ(score(drill), "　１０てん。 つぎは　がんばりましょう。");
  for (int i = 0; i < 9; ++i) EXPECT_EQ(box_cell(drill, i).bg, tk::kBrightWhite) << "skipped";
}

TEST(RoundPlay, TenMinusNineIsAnsweredWithTheFirstTile) {
  DrillSession drill;
  // With 45 problems in the set, 0.9999999 * 45 is just under 45 and rounds down to 44, the last
  // index counted from 0.
  drill.random.draws = {0.9999999};  // slot 1 takes the set's last problem
  drill.choose("ひきざん", "１０までのひきざん");
  drill.click_start();
  // "10-9" already has four characters, so its first digit stands where one-digit problems have
  // their leading space.
  EXPECT_EQ(problem(drill), "  １０－９   ");
  drill.click_tile(0);
  EXPECT_EQ(feedback(drill), " ヨロシイ  ");
}

TEST(RoundPlay, TheTimeTakenCountsOnPastMidnightAndPastSixteenBits) {
  // The second row crosses midnight: 10 - 86390 + 86400 = 20. The third gives 40000 - 100 = 39900,
  // above 32767, the largest signed 16-bit value.
  const struct {
    double first, last;  // times of day of problem 1 and of the last answer
    const char* row;     // the time label's text row
  } cases[] = {
      {36000.0, 36042.0, "|　４２びょう|"},
      {86390.0, 10.0, "|　２０びょう|"},
      {100.0, 40000.0, "|　３９９００びょう|"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.row);
    DrillSession drill;
    drill.clock.set(c.first);
    drill.choose_first_additions();
    for (int i = 0; i < 9; ++i) drill.present_and_answer(kFirstAdditionAnswers[i]);
    drill.click_start();
    // Setting the clock outright replaces the nine seconds the earlier clicks added, so only the
    // first and last times decide the result.
    drill.clock.set(c.last - 1.0);  // the tile click takes a second
    drill.click_tile(kFirstAdditionAnswers[9] - 1);
    const std::string expected = c.row;
    // The label widens with its text, from 14 columns for two digits to 20 for 39900, so the cut
    // takes its length from the expected string.
    EXPECT_EQ(drill.row(11).substr(48, expected.size()), expected);
  }
}

TEST(RoundPlay, LeavingKeepsTheResultsUntilTheNextSetStartsAFreshRound) {
  DrillSession drill;
  drill.choose_first_additions();
  drill.play_first_additions({2});
  drill.click_drill_quit();
  // A reference, so the checks after the second menu choice see the new round's values.
  const SharedState& state = drill.program.state;
  EXPECT_FALSE(drill.drill_window().visible());
  EXPECT_EQ(state.kaisuu, 0);
  EXPECT_EQ(state.ichi, 0);
  EXPECT_EQ(state.seikai, 9) << "kept until the next round";
  // The set up to 5 filled exactly slots 1 to 10; slot 0 is not used.
  for (int slot = 1; slot <= 10; ++slot) EXPECT_EQ(state.mondaisyu[static_cast<std::size_t>(slot)], "");
  // Read from the control because the hidden window is no longer drawn.
  EXPECT_EQ(drill.drill_window().text_box("Text2").background(), tk::kWhite);

  drill.choose("ひきざん", "１０までのひきざん");
  EXPECT_NE(drill.row(1).find("１０までのひきざん"), std::string::npos);
  EXPECT_EQ(problem(drill), std::string(13, ' '));
  EXPECT_TRUE(start_shown(drill));
  EXPECT_EQ(drill.focused_name(), "start");
  EXPECT_EQ(feedback(drill), std::string(11, ' '));
  EXPECT_EQ(score(drill), "");
  EXPECT_EQ(score_cell(drill).bg, tk::kWhite);
  EXPECT_EQ(drill.row(11).substr(48, 12), std::string(12, ' ')) << "time hidden";
  // The hidden label cannot be read from the screen, so its reset caption is checked on the
  // control.
  EXPECT_EQ(drill.drill_window().label("time").caption(), " 0");
  for (int i = 0; i < 10; ++i) {
    EXPECT_EQ(box_text(drill, i), "   ");
    EXPECT_EQ(box_cell(drill, i).bg, tk::kWhite);
  }
  // The 9 kept after leaving is cleared only now, by the start of the new round.
  EXPECT_EQ(state.seikai, 0);
  EXPECT_EQ(state.kazu, 45);
}

}  // namespace
}  // namespace drill
