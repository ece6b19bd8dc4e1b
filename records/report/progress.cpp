// SPDX-License-Identifier: MIT
#include "records/report/progress.h"

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdio>

namespace records {

namespace {

// One bit set for each attempt remembered: were kLastAttempts 3, the mask would be 0b111.
constexpr unsigned kRecentMask = (1u << kLastAttempts) - 1;

// A problem neither answered, skipped nor got wrong was not tried, and counts neither for nor
// against the pupil.
bool attempted(const Attempt& attempt) {
  return attempt.answered || attempt.skipped || attempt.wrong_answers > 0;
}

// A time of exactly kQuickSeconds is still good, and so is a right first attempt with no time.
bool good(const Attempt& attempt) {
  return attempt.first_attempt_right && (!attempt.seconds || *attempt.seconds <= kQuickSeconds);
}

// Days since 1970-01-01 of a day (YYYY-MM-DD), proleptic Gregorian.
std::optional<std::int64_t> date_of(const std::string& day) {
  int year = 0, month = 0, date = 0;
  // The length is checked first, so the fixed positions read below are inside the text.
  if (day.size() != 10 || day[4] != '-' || day[7] != '-') return std::nullopt;
  const auto number = [&](std::size_t from, std::size_t length, int& value) {
    const char* end = day.data() + from + length;
    // The whole field must be digits read to its end: "1x" stops early and is refused.
    return std::from_chars(day.data() + from, end, value).ptr == end;
  };
  if (!number(0, 4, year) || !number(5, 2, month) || !number(8, 2, date)) return std::nullopt;
  constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || date < 1 || date > kDays[month - 1]) return std::nullopt;
  // The year taken to start in March, so that a leap day ends it.
  const int y = month <= 2 ? year - 1 : year;
  // Whole 400-year spans of 146097 days; taking off 399 first makes the division round down for
  // years below 0.
  const int era = (y >= 0 ? y : y - 399) / 400;
  const int year_of_era = y - era * 400;
  // Months count from March as 0, and (153 * m + 2) / 5 is the days before month m: for April, 155
  // / 5 = 31.
  const int day_of_year = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + date - 1;
  const int day_of_era = year_of_era * 365 + year_of_era / 4 - year_of_era / 100 + day_of_year;
  // 719468 is the days from 0000-03-01 to 1970-01-01. For that day itself, era 4 gives 584388 and
  // day_of_era is 135080, so the result is 0.
  return std::int64_t{era} * 146097 + day_of_era - 719468;
}

// The inverse of date_of, by the same March years. Day 0 gives era 4, year_of_era 369, day_of_year
// 306 and mp 10, hence 1970-01-01.
std::string day_text(std::int64_t days) {
  const std::int64_t z = days + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t day_of_era = z - era * 146097;
  const std::int64_t year_of_era =
      (day_of_era - day_of_era / 1460 + day_of_era / 36524 - day_of_era / 146096) / 365;
  const std::int64_t day_of_year = day_of_era - (365 * year_of_era + year_of_era / 4 - year_of_era / 100);
  const std::int64_t mp = (5 * day_of_year + 2) / 153;
  const std::int64_t date = day_of_year - (153 * mp + 2) / 5 + 1;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  const std::int64_t year = year_of_era + era * 400 + (month <= 2 ? 1 : 0);
  char text[72];
  std::snprintf(text, sizeof text, "%04lld-%02lld-%02lld", static_cast<long long>(year),
                static_cast<long long>(month), static_cast<long long>(date));
  return text;
}

// The times themselves are joined, not their medians, because a week's median cannot be had from
// its days' medians.
void merge_into(Period& into, const Period& day) {
  into.rounds += day.rounds;
  into.round_seconds.insert(into.round_seconds.end(), day.round_seconds.begin(), day.round_seconds.end());
  into.problem_seconds.insert(into.problem_seconds.end(), day.problem_seconds.begin(),
                              day.problem_seconds.end());
  into.score_sum += day.score_sum;
  into.scored += day.scored;
}

}  // namespace

bool is_miss(const Attempt& attempt) { return attempted(attempt) && !good(attempt); }

// The newest attempt enters at the lowest bit and the mask drops the oldest. attempts_ stops at
// kLastAttempts, so it tells how many of the bits are real attempts.
void FactHistory::add(const Attempt& attempt, std::int64_t order) {
  if (!attempted(attempt)) return;
  recent_ = (recent_ << 1 | unsigned{good(attempt)}) & kRecentMask;
  attempts_ = std::min(attempts_ + 1, kLastAttempts);
  if (!good(attempt)) last_miss_ = order;
}

bool FactHistory::known() const { return std::popcount(recent_) >= kGoodNeeded; }

// Fewer good bits than attempts means a miss is still remembered. A fact with only good attempts,
// but too few of them, is neither known nor missed.
bool FactHistory::still_missed() const { return !known() && std::popcount(recent_) < attempts_; }

std::vector<Period> SetProgress::periods() const {
  if (days.empty()) return {};
  const auto first = date_of(days.front().day), last = date_of(days.back().day);
  // Days stay as they are when the span is short or an end cannot be read as a date.
  if (!first || !last || *last - *first <= kDaysForWeeks) return days;
  std::vector<Period> weeks;
  for (const Period& day : days) {
    const std::string monday = monday_of(day.day);
    // Only the latest week is compared, so the days must be in order or a week would appear twice.
    if (weeks.empty() || weeks.back().day != monday) weeks.push_back({.day = monday});
    merge_into(weeks.back(), day);
  }
  return weeks;
}

// The pointers lead into facts and last no longer than its entries. The most recently missed fact
// comes first.
std::vector<const Fact*> SetProgress::still_missed() const {
  std::vector<const Fact*> missed;
  for (const Fact& fact : facts) {
    if (fact.second.still_missed()) missed.push_back(&fact);
  }
  std::sort(missed.begin(), missed.end(),
            [](const Fact* a, const Fact* b) { return a->second.last_miss() > b->second.last_miss(); });
  return missed;
}

ChildProgress::ChildProgress(std::string who, std::string name, std::string last_week_from)
    : who_(std::move(who)), name_(std::move(name)), last_week_from_(std::move(last_week_from)) {}

// Sets keep the order in which they were first played.
SetProgress& ChildProgress::set_named(const std::string& caption) {
  const auto found = std::find_if(sets_.begin(), sets_.end(),
                                  [&](const SetProgress& set) { return set.caption == caption; });
  if (found != sets_.end()) return *found;
  return sets_.emplace_back(SetProgress{.caption = caption});
}

// Rounds must come in order of time: first_day_ is taken from the first call, and a day is only
// matched with the set's latest. An unfinished round is counted but gives no time or score.
void ChildProgress::start_round(const RoundRow& round) {
  const std::string day = round.started.substr(0, 10);
  if (rounds_++ == 0) first_day_ = day;
  last_day_ = day;
  set_ = &set_named(round.set);
  if (set_->days.empty() || set_->days.back().day != day) set_->days.push_back({.day = day});
  Period& period = set_->days.back();
  ++period.rounds;
  if (!round.finished) {
    ++unfinished_;
    return;
  }
  if (round.seconds) {
    period.round_seconds.push_back(*round.seconds);
    // YYYY-MM-DD texts compare in the order of their dates.
    if (day >= last_week_from_) last_week_seconds_.push_back(*round.seconds);
  }
  if (round.score) {
    period.score_sum += *round.score;
    ++period.scored;
    score_sum_ += *round.score;
    ++scored_;
  }
}

// Adds to the set and day chosen by the latest start_round, which must come first. order_ rises
// across all sets, so a later miss has the higher number.
void ChildProgress::add_problem(std::string_view text, const Attempt& attempt) {
  if (attempt.answered && attempt.seconds) set_->days.back().problem_seconds.push_back(*attempt.seconds);
  auto fact = set_->facts.find(text);
  if (fact == set_->facts.end()) fact = set_->facts.emplace(text, FactHistory()).first;
  fact->second.add(attempt, ++order_);
}

std::optional<double> ChildProgress::mean_score() const {
  return scored_ ? std::optional(score_sum_ / scored_) : std::nullopt;
}

std::optional<double> ChildProgress::last_week_median() const { return median(last_week_seconds_); }

// Takes a copy, since nth_element reorders it. For 4, 1, 3, 2 the middle is 3 and the largest
// before it 2, giving 2.5.
std::optional<double> median(std::vector<double> values) {
  if (values.empty()) return std::nullopt;
  const auto middle = values.begin() + static_cast<std::ptrdiff_t>(values.size() / 2);
  std::nth_element(values.begin(), middle, values.end());
  if (values.size() % 2 == 1) return *middle;
  return (*middle + *std::max_element(values.begin(), middle)) / 2;
}

std::string monday_of(const std::string& day) {
  const auto date = date_of(day);
  if (!date) return day;
  // 1970-01-01 was a Thursday: three days after a Monday.
  const std::int64_t since_monday = ((*date + 3) % 7 + 7) % 7;
  return day_text(*date - since_monday);
}

// A day that cannot be read comes back unchanged, as in monday_of.
std::string days_before(const std::string& day, int days) {
  const auto date = date_of(day);
  return date ? day_text(*date - days) : day;
}

}  // namespace records
