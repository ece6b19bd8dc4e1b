// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "core/bank.h"
#include "drill_session.h"

namespace drill {
namespace {

using testing::ScriptedRandom;

// Copies slots `from` to `to`, both included: the end iterator is one past `to`, so `slots(state,
// 1, 10)` gives ten texts and leaves slot 0 out.
std::vector<std::string> slots(const SharedState& state, int from, int to) {
  return {state.mondaisyu.begin() + from, state.mondaisyu.begin() + to + 1};
}

// `from` counts from 0, while a set's slots count from 1: with additions loaded, slot n holds the
// text at index n - 1. The range is not checked against the table's end.
std::vector<std::string> texts(std::size_t from, std::size_t count) {
  return {problem_texts().begin() + static_cast<long>(from),
          problem_texts().begin() + static_cast<long>(from + count)};
}

TEST(ProblemTexts, AdditionsBySumThenSubtractionsByFirstNumber) {
  EXPECT_EQ(texts(0, 6), (std::vector<std::string>{" 1+1", " 1+2", " 2+1", " 1+3", " 2+2", " 3+1"}));
  EXPECT_EQ(texts(43, 2), (std::vector<std::string>{" 8+2", " 9+1"}));
  EXPECT_EQ(texts(45, 4), (std::vector<std::string>{" 2-1", " 3-1", " 3-2", " 4-1"}));
  EXPECT_EQ(texts(88, 2), (std::vector<std::string>{"10-8", "10-9"}));
  // The first number takes two columns, so " 1+1" and "10-9" are equally long; the mixed set's
  // check further down relies on this when it compares the first two characters.
  for (const std::string& text : problem_texts()) EXPECT_EQ(text.size(), 4U) << text;
}

TEST(ProblemTexts, EachSetEndsWhereItsLimitEnds) {
  // Every set is a prefix of its table: its last text is the last problem
  // within the limit, and the next one is beyond it.
  const struct {
    // Up to 5 there are 1+2+3+4 = 10 additions and as many subtractions, so one count serves both
    // tables.
    int count;
    const char* last_addition;
    const char* last_subtraction;
  } limits[] = {{10, " 4+1", " 5-4"}, {15, " 5+1", " 6-5"}, {21, " 6+1", " 7-6"},
                {28, " 7+1", " 8-7"}, {36, " 8+1", " 9-8"}, {45, " 9+1", "10-9"}};
  for (const auto& limit : limits) {
    SCOPED_TRACE(limit.count);
    EXPECT_EQ(problem_texts()[static_cast<std::size_t>(limit.count - 1)], limit.last_addition);
    // With 45 additions in front, a count of 10 looks at index 45 + 10 - 1 = 54, which is " 5-4".
    EXPECT_EQ(problem_texts()[static_cast<std::size_t>(kAdditionCount + limit.count - 1)],
              limit.last_subtraction);
  }
}

TEST(LoadSet, ReadsFromTheStartItsSignNames) {
  SharedState state;
  load_set(state, 10, "-");
  EXPECT_EQ(slots(state, 1, 10), texts(kAdditionCount, 10));
  // 81 is the 45 additions and the 36 subtractions from numbers up to 9, read straight across the
  // border between the two.
  load_set(state, 81, "*");
  EXPECT_EQ(slots(state, 1, 81), texts(0, 81));
  EXPECT_EQ(state.mondaisyu[81], " 9-8") << "the mixed set stops before the subtractions from 10";
  EXPECT_EQ(state.mondaisyu[0], "") << "slot 0 is never used";
}

TEST(DrawRound, ExchangesEachOfTheFirstTenSlotsWithTheDrawnOne) {
  // Draws of 0 pick slot 1 every time: each exchange passes slot 1's text on.
  SharedState state;
  load_set(state, 10, "+");
  ScriptedRandom random;
  random.draws = {0.0};
  draw_round(state, 10, random);
  EXPECT_EQ(slots(state, 1, 10), (std::vector<std::string>{" 4+1", " 1+1", " 1+2", " 2+1", " 1+3", " 2+2",
                                                           " 3+1", " 1+4", " 2+3", " 3+2"}));
  // The largest draw below 1 picks the set's last slot.
  load_set(state, 45, "-");
  // 0.9999999 * 45 stays just below 45, so the draw picks slot 45 and nothing past it. Slot 1 is
  // exchanged first and not touched again, so it keeps "10-9".
  random.draws = {0.9999999};
  draw_round(state, 45, random);
  EXPECT_EQ(state.mondaisyu[1], "10-9");
}

TEST(DrawRound, TenDistinctProblemsOfTheSetForEverySet) {
  std::vector<ProblemSet> sets(kAdditionSets.begin(), kAdditionSets.end());
  sets.insert(sets.end(), kSubtractionSets.begin(), kSubtractionSets.end());
  sets.push_back(kMixedSet);
  StandardRandom random;
  for (const ProblemSet& set : sets) {
    SCOPED_TRACE(std::string(set.kigou) + std::to_string(set.kazu));
    SharedState state;
    load_set(state, set.kazu, set.kigou);
    const std::vector<std::string> loaded = slots(state, 1, set.kazu);
    const std::set<std::string> members(loaded.begin(), loaded.end());
    for (int round = 0; round < 200; ++round) {
      random.seed(36000.0 + round * 0.37);
      // Drawing rearranges the slots in place, so the set is loaded again to start each round from
      // table order.
      load_set(state, set.kazu, set.kigou);
      draw_round(state, set.kazu, random);
      const std::vector<std::string> drawn = slots(state, 1, 10);
      ASSERT_EQ(std::set<std::string>(drawn.begin(), drawn.end()).size(), 10U) << "a problem drawn twice";
      for (const std::string& text : drawn) {
        ASSERT_TRUE(members.count(text)) << text << " is not in the set";
        if (set.kigou == "*") {
          ASSERT_NE(text.substr(0, 2), "10") << "the mixed set has no subtraction from 10";
        }
      }
      // A set of ten is used up by one round, so the drawn slots must hold the same ten texts in
      // some order.
      if (set.kazu == 10) {
        ASSERT_TRUE(std::is_permutation(drawn.begin(), drawn.end(), loaded.begin()));
      }
    }
  }
}

// The upper bound is strict because a draw of 1 would point past a set's last slot. Both
// generators take one draw per pass, which keeps them in step.
TEST(StandardRandom, SameSeedSameDrawsAndAlwaysBelowOne) {
  StandardRandom a, b;
  a.seed(45296.78);
  b.seed(45296.78);
  for (int i = 0; i < 1000; ++i) {
    const double r = a.next();
    ASSERT_EQ(r, b.next());
    ASSERT_GE(r, 0.0);
    ASSERT_LT(r, 1.0);
  }
}

}  // namespace
}  // namespace drill
