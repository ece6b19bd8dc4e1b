// SPDX-License-Identifier: MIT
// --keys: the digit keys answer on the drill window's tiles as clicks do,
// except in a text box, which keeps what is typed; without it they do
// nothing there.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drill_session.h"

namespace drill {
namespace {

using testing::DrillSession;

std::vector<std::string> rows(const DrillSession& d) {
  std::vector<std::string> shown;
  for (int r = 0; r < tk::kScreenRows; ++r) shown.push_back(d.row(r));
  return shown;
}

// A session at the round's first problem, 1+1, the focus on ようい　どん.
void at_first_problem(DrillSession& d, bool keys) {
  d.program.number_keys = keys;
  d.choose_first_additions();
  d.click_start();
  ASSERT_EQ(d.focused_name(), "start");
}

// Presents, as a round's first problem, one whose answer is n (1-10): 2-1
// for 1, else 1+(n-1), the first addition of sum n up to 10.
void present_problem_answering(DrillSession& d, int n) {
  d.program.number_keys = true;
  d.random.draws = testing::in_table_order(45);
  if (n > 1) d.random.draws[0] = (1 + (n - 2) * (n - 1) / 2 - 0.5) / 45;
  d.choose(n == 1 ? "ひきざん" : "たしざん", n == 1 ? "１０までのひきざん" : "１０までのたしざん");
  d.click_start();
}

TEST(NumberKeys, EachDigitAnswersAsAClickOnItsTile) {
  for (int n = 1; n <= 10; ++n) {
    SCOPED_TRACE(n);
    DrillSession clicked, typed;
    present_problem_answering(clicked, n);
    present_problem_answering(typed, n);
    clicked.click_tile(n - 1);
    typed.press(tk::Key::Char, std::to_string(n % 10));
    EXPECT_EQ(typed.row(7).substr(49, 11), " ヨロシイ  ");
    EXPECT_EQ(rows(typed), rows(clicked));
    EXPECT_TRUE(typed.program.round.problems.back().right_first_time());
  }
}

TEST(NumberKeys, ARoundPlaysToItsResultsFromTheKeyboard) {
  DrillSession d;
  d.program.number_keys = true;
  d.choose_first_additions();
  for (const int answer : testing::kFirstAdditionAnswers) {
    d.press(tk::Key::Enter);  // ようい　どん, the default button
    d.press(tk::Key::Char, std::to_string(answer % 10));
  }
  EXPECT_EQ(d.program.state.seikai, 10);
  EXPECT_NE(d.row(20).find("１００てん"), std::string::npos) << d.row(20);
}

TEST(NumberKeys, DigitsTypedIntoATextBoxStayText) {
  DrillSession d;
  at_first_problem(d, true);
  d.click_control(d.drill_control("Text2"));
  ASSERT_EQ(d.focused_name(), "Text2");
  const std::string feedback = d.row(7);
  d.press(tk::Key::Char, "2");
  d.press(tk::Key::Char, "0");
  EXPECT_EQ(d.app.window("Rektot").text_box("Text2").text(), "20");
  EXPECT_EQ(d.row(7), feedback) << "no answer given";
  EXPECT_EQ(d.program.round.problems.back().wrong_answers, 0);
  EXPECT_FALSE(d.program.round.problems.back().answered);
}

TEST(NumberKeys, WithoutTheOptionDigitsDoNothingToTheTiles) {
  DrillSession d;
  at_first_problem(d, false);
  const std::vector<std::string> before = rows(d);
  for (const char digit : std::string("1234567890")) d.press(tk::Key::Char, std::string(1, digit));
  EXPECT_EQ(rows(d), before);
  EXPECT_EQ(d.program.round.problems.back().wrong_answers, 0);
  EXPECT_FALSE(d.program.round.problems.back().answered);
}

}  // namespace
}  // namespace drill
