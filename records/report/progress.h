// SPDX-License-Identifier: MIT
#pragma once
// One child's rounds, taken in the order they were played: per problem set,
// the rounds day by day (median time, mean score, median seconds a
// problem), and each fact's last attempts, from which the facts not yet
// known follow.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace records {

// A fact is known once, in at least kGoodNeeded of its last kLastAttempts
// attempts, it was answered right at the first try within kQuickSeconds
// (an attempt of a file of version 1, whose seconds are not kept, counts as
// quick when right). A problem counts as an attempt once it was answered,
// skipped or answered wrong: the one left untouched when a round was given
// up does not.
inline constexpr int kLastAttempts = 3;
inline constexpr int kGoodNeeded = 2;
inline constexpr double kQuickSeconds = 6.0;

struct Attempt {
  bool first_attempt_right = false;
  int wrong_answers = 0;
  bool skipped = false;
  bool answered = false;
  std::optional<double> seconds;  // to the right answer
};

// An attempt that was no good: wrong at the first try, skipped, or slow.
bool is_miss(const Attempt& attempt);

class FactHistory {
 public:
  // `order`: increasing with the time the attempt was made.
  void add(const Attempt& attempt, std::int64_t order);
  bool known() const;
  // Not known, and missed (wrong, skipped or slow) in its last attempts: a
  // fact never tried, or only ever got right, is no miss.
  bool still_missed() const;
  std::int64_t last_miss() const { return last_miss_; }

 private:
  unsigned recent_ = 0;  // a bit an attempt, newest lowest: 1 for a good one
  int attempts_ = 0;
  std::int64_t last_miss_ = -1;
};

struct Period {
  std::string day;  // YYYY-MM-DD (for a week, its Monday)
  int rounds = 0;
  std::vector<double> round_seconds;    // of the finished rounds
  std::vector<double> problem_seconds;  // of the problems answered
  double score_sum = 0;
  int scored = 0;
};

// Each fact tried, "7-5" as recorded, and its history.
using Facts = std::map<std::string, FactHistory, std::less<>>;
using Fact = Facts::value_type;

struct SetProgress {
  std::string caption;  // as recorded, UTF-8
  std::vector<Period> days;
  Facts facts;
  // Its rounds grouped by week (Mondays) when they span more than
  // kDaysForWeeks days, by day otherwise; oldest first.
  std::vector<Period> periods() const;
  // The facts still missed, the most recent miss first.
  std::vector<const Fact*> still_missed() const;
};
inline constexpr int kDaysForWeeks = 14;

// A round's fields as the report reads them.
struct RoundRow {
  std::string started;
  std::string set;
  bool finished = false;
  std::optional<double> seconds;
  std::optional<double> score;
};

class ChildProgress {
 public:
  // `who`: the account; `name`: the display name. `last_week_from`: the
  // first day (YYYY-MM-DD) of the report's last week.
  ChildProgress(std::string who, std::string name, std::string last_week_from);

  // Rounds come in the order played, each followed by its problems in
  // their order.
  void start_round(const RoundRow& round);
  void add_problem(std::string_view text, const Attempt& attempt);

  const std::string& who() const { return who_; }
  const std::string& name() const { return name_; }
  int rounds() const { return rounds_; }
  int unfinished() const { return unfinished_; }
  const std::string& first_day() const { return first_day_; }
  const std::string& last_day() const { return last_day_; }
  std::optional<double> mean_score() const;
  std::optional<double> last_week_median() const;
  const std::vector<SetProgress>& sets() const { return sets_; }

 private:
  SetProgress& set_named(const std::string& caption);

  std::string who_;
  std::string name_;
  std::string last_week_from_;
  int rounds_ = 0;
  int unfinished_ = 0;
  std::string first_day_, last_day_;
  double score_sum_ = 0;
  int scored_ = 0;
  std::vector<double> last_week_seconds_;
  std::vector<SetProgress> sets_;
  SetProgress* set_ = nullptr;
  std::int64_t order_ = 0;
};

// The median; nothing for no values. Reorders `values`.
std::optional<double> median(std::vector<double> values);

// The Monday of the week of a day (YYYY-MM-DD), and the day `days` before
// one; the day itself when it is no date.
std::string monday_of(const std::string& day);
std::string days_before(const std::string& day, int days);

}  // namespace records
