// SPDX-License-Identifier: MIT
// The record a round leaves, as the drill plays it on the headless backend
// and hands it to its observer.

#include <gtest/gtest.h>

#include "core/round.h"
#include "drill_session.h"

namespace drill {
namespace {

using testing::DrillSession;
using testing::kFirstAdditionAnswers;

class Watcher final : public RoundObserver {
 public:
  void round_started() override { ++started; }
  void round_ended(const RoundRecord& round) override { ended.push_back(round); }
  int started = 0;
  std::vector<RoundRecord> ended;
};

class RoundRecordTest : public ::testing::Test {
 protected:
  RoundRecordTest() { drill.program.round_observer = &watcher; }

  // The tile that answers problem `i` of the additions up to 5, and one
  // that does not; each click a second after the one before.
  void answer_right(int i) { drill.click_tile(kFirstAdditionAnswers[i] - 1); }
  void answer_wrong(int i) { drill.click_tile(kFirstAdditionAnswers[i] % 10); }

  Watcher watcher;
  DrillSession drill;
};

// A problem's fields as "text first-right wrong skipped answered seconds".
std::string fields(const ProblemRecord& p) {
  return p.text + ' ' + std::to_string(p.right_first_time()) + ' ' + std::to_string(p.wrong_answers) + ' ' +
         std::to_string(p.skipped) + ' ' + std::to_string(p.answered) + ' ' +
         (p.seconds ? std::to_string(*p.seconds).substr(0, 4) : "-");
}

TEST_F(RoundRecordTest, AFinishedRoundFieldByFieldWithTheSecondsToEachRightAnswer) {
  drill.clock.set(86390.0);  // the round runs past midnight
  drill.choose_first_additions();
  drill.click_start();
  answer_wrong(0);
  answer_wrong(0);
  answer_right(0);
  drill.click_start();
  drill.click_start();  // the second problem skipped
  drill.clock.advance(2.5);
  answer_right(2);
  for (int i = 3; i < 10; ++i) {
    drill.click_start();
    answer_right(i);
  }
  answer_wrong(9);  // after the results: nothing to record

  ASSERT_EQ(watcher.ended.size(), 1u);
  const RoundRecord& round = watcher.ended[0];
  EXPECT_EQ(watcher.started, 1);
  EXPECT_TRUE(round.finished);
  EXPECT_EQ(round.score, 80);
  std::vector<std::string> problems;
  for (const ProblemRecord& p : round.problems) problems.push_back(fields(p));
  EXPECT_EQ(problems, (std::vector<std::string>{" 1+1 0 2 0 1 3.00", " 1+2 0 0 1 0 -", " 2+1 1 0 0 1 3.50",
                                                " 1+3 1 0 0 1 1.00", " 2+2 1 0 0 1 1.00", " 3+1 1 0 0 1 1.00",
                                                " 1+4 1 0 0 1 1.00", " 2+3 1 0 0 1 1.00", " 3+2 1 0 0 1 1.00",
                                                " 4+1 1 0 0 1 1.00"}));
}

TEST_F(RoundRecordTest, ARoundCutShortIsHandedOverOnceUnfinishedHoweverItEnds) {
  drill.choose_first_additions();
  drill.click_start();
  answer_right(0);
  drill.click_start();
  answer_wrong(1);
  end_round_in_progress(drill.program);  // as the program's end does
  end_round_in_progress(drill.program);
  drill.click_drill_quit();
  // A round left before its first problem leaves nothing.
  drill.choose_first_additions();
  drill.click_drill_quit();
  end_round_in_progress(drill.program);

  ASSERT_EQ(watcher.ended.size(), 1u);
  EXPECT_FALSE(watcher.ended[0].finished);
  ASSERT_EQ(watcher.ended[0].problems.size(), 2u);
  EXPECT_EQ(fields(watcher.ended[0].problems[1]), " 1+2 0 1 0 0 -");
}

TEST_F(RoundRecordTest, AFinishedRoundIsNotHandedOverAgainAtTheEnd) {
  drill.choose_first_additions();
  drill.play_first_additions();
  end_round_in_progress(drill.program);
  EXPECT_EQ(watcher.ended.size(), 1u);
}

}  // namespace
}  // namespace drill
