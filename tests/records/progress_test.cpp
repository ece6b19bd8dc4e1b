// SPDX-License-Identifier: MIT
// When a fact counts as known, and the small reckonings of the report: the
// median and the weeks.

#include <gtest/gtest.h>

#include "records/report/progress.h"

namespace records {
namespace {

// Feeds made-up attempts to FactHistory, alone or through SetProgress, and checks what is then
// known or still missed. The attempts below are the building blocks, and each is added with a
// rising order number that dates the misses. The later tests check the median, the date arithmetic
// and how a set's days are grouped into periods.
constexpr Attempt kGood{.first_attempt_right = true, .answered = true, .seconds = 2.0};
constexpr Attempt kSlow{.first_attempt_right = true, .answered = true, .seconds = 6.5};
constexpr Attempt kWrong{.first_attempt_right = false, .wrong_answers = 1, .answered = true, .seconds = 3.0};
constexpr Attempt kSkipped{.skipped = true};
constexpr Attempt kUntouched{};  // left when the round was given up
constexpr Attempt kOldGood{.first_attempt_right = true,
                           .answered = true};  // a first-version file: no seconds

// Known needs two good attempts among the last three; still missed means not known and at least
// one of those three not good. That is why a single right answer is neither. Good, untouched,
// untouched, good is known only because untouched problems are passed over: counted, they would
// leave one good in the last three.
TEST(KnownRule, RightAndQuickInTwoOfTheLastThreeAttempts) {
  const struct {
    const char* name;
    std::vector<Attempt> attempts;  // oldest first
    bool known;
    bool still_missed;
  } cases[] = {
      {"never tried", {}, false, false},
      {"right once: not yet known, but no miss", {kGood}, false, false},
      {"right twice", {kGood, kGood}, true, false},
      {"wrong once", {kWrong}, false, true},
      {"skipped once", {kSkipped}, false, true},
      {"slow is no good", {kSlow, kSlow, kGood}, false, true},
      {"exactly quick enough",
       {{.first_attempt_right = true, .answered = true, .seconds = kQuickSeconds}, kGood},
       true,
       false},
      {"one slip among the last three", {kGood, kWrong, kGood}, true, false},
      {"learnt: old misses fall out of the last three", {kWrong, kWrong, kWrong, kGood, kGood}, true, false},
      {"forgotten: two misses of late", {kGood, kGood, kGood, kWrong, kWrong}, false, true},
      {"an untouched problem is no attempt", {kGood, kUntouched, kUntouched, kGood}, true, false},
      {"a first-version attempt counts as quick", {kOldGood, kOldGood}, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    FactHistory history;
    std::int64_t order = 0;
    for (const Attempt& attempt : c.attempts) history.add(attempt, ++order);
    EXPECT_EQ(history.known(), c.known);
    EXPECT_EQ(history.still_missed(), c.still_missed);
  }
}

// The order is that of the last miss, not of the last attempt: 7-5 at 4, 3+1 at 3, 6-2 at 2. The
// good attempt at 5 neither clears 6-2 nor moves it up, and 5-1 has no miss.
TEST(KnownRule, TheFactsStillMissedMostRecentMissFirst) {
  SetProgress set;
  const auto attempt = [&](const char* fact, const Attempt& a, std::int64_t order) {
    set.facts[fact].add(a, order);
  };
  attempt("7-5", kWrong, 1);
  attempt("6-2", kWrong, 2);
  attempt("3+1", kWrong, 3);
  attempt("7-5", kWrong, 4);
  attempt("6-2", kGood, 5);
  attempt("5-1", kGood, 6);
  std::vector<std::string> missed;
  for (const Fact* fact : set.still_missed()) missed.push_back(fact->first);
  EXPECT_EQ(missed, (std::vector<std::string>{"7-5", "3+1", "6-2"}));
}

// An even count takes the mean of the middle two: 3, 10, 12, 24 gives 11. Text that is no date
// comes back unchanged, even at a date's length of ten characters.
TEST(Reckoning, MediansAndWeeks) {
  EXPECT_EQ(median({}), std::nullopt);
  EXPECT_EQ(median({7}), 7);
  EXPECT_EQ(median({9, 1, 5}), 5);
  EXPECT_EQ(median({24, 3, 10, 12}), 11);
  const struct {
    const char* day;
    const char* monday;
  } weeks[] = {
      {"2026-12-21", "2026-12-21"}, {"2026-12-27", "2026-12-21"}, {"2027-01-01", "2026-12-28"},
      {"2024-03-01", "2024-02-26"}, {"not a day!", "not a day!"},
  };
  for (const auto& w : weeks) EXPECT_EQ(monday_of(w.day), w.monday) << w.day;
  EXPECT_EQ(days_before("2026-03-01", 1), "2026-02-28");
  EXPECT_EQ(days_before("2024-03-01", 1), "2024-02-29");
}

// The span from first to last day decides, not the number of days: the 1st to the 15th is 14 days,
// the 16th makes it 15. Rounds then add up by week, 1 + 1 and 1 + 2, and the empty week of the 7th
// gets no period.
TEST(Reckoning, AFewDaysByDayMoreThanTwoWeeksByWeek) {
  SetProgress set;
  for (const char* day : {"2026-12-01", "2026-12-02", "2026-12-15"})
    set.days.push_back({.day = day, .rounds = 1});
  EXPECT_EQ(set.periods().size(), 3u) << "14 days apart: by day";
  set.days.push_back({.day = "2026-12-16", .rounds = 2});
  const std::vector<Period> weeks = set.periods();
  ASSERT_EQ(weeks.size(), 2u);
  EXPECT_EQ(weeks[0].day, "2026-11-30");
  EXPECT_EQ(weeks[0].rounds, 2);
  EXPECT_EQ(weeks[1].day, "2026-12-14");
  EXPECT_EQ(weeks[1].rounds, 3);
}

}  // namespace
}  // namespace records
