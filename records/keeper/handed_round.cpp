// SPDX-License-Identifier: MIT
#include "records/keeper/handed_round.h"

#include <time.h>

#include <algorithm>
#include <iterator>

#include "text/encoding.h"

namespace records {

namespace {

// The most wrong answers the form counts for a problem: a child who clicks
// on past them still has the round kept.
constexpr int kMaxWrongAnswers = 99;

// Local time, ISO 8601 with the offset: 2026-12-21T10:15:03+09:00.
std::string local_time(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char text[32];
  const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
  std::string iso(text, length);
  if (iso.size() == 24) iso.insert(22, ":");  // +0900 -> +09:00
  return iso;
}

// As much of UTF-8 `text` as the form's bound holds, cut after a whole
// character.
std::string within_bound(std::string_view text) {
  std::size_t kept = 0;
  while (kept < text.size()) {
    const std::size_t length = std::max<std::size_t>(encoding::utf8_length(text.substr(kept)), 1);
    if (kept + length > handover::kMaxTextBytes) break;
    kept += length;
  }
  return std::string(text.substr(0, kept));
}

// The caption, Shift-JIS as the window shows it, in UTF-8; a byte of no
// character is no reason to lose the round.
std::string utf8_caption(const std::string& caption) {
  return within_bound(
      encoding::converted(caption, "CP932", "UTF-8").value_or(encoding::printable_ascii(caption)));
}

// " 7-5" as the bank holds it: "7-5".
std::string fact(const std::string& text) {
  std::string kept;
  std::copy_if(text.begin(), text.end(), std::back_inserter(kept), [](char c) { return c != ' '; });
  return kept;
}

}  // namespace

handover::Round handed_round(const drill::RoundRecord& record, std::time_t started,
                             const std::optional<std::string>& name) {
  handover::Round round{
      .started = local_time(started),
      .name = name ? std::optional(within_bound(*name)) : std::nullopt,
      .set = utf8_caption(record.set_caption),
      .finished = record.finished,
      .seconds = record.finished ? record.elapsed_seconds : 0,
      .score = record.finished ? record.score : 0,
  };
  for (const drill::ProblemRecord& problem : record.problems) {
    round.problems.push_back({
        .text = fact(problem.text),
        .first_attempt_right = problem.right_first_time(),
        .wrong_answers = std::min(problem.wrong_answers, kMaxWrongAnswers),
        .skipped = problem.skipped,
        .answered = problem.answered,
        .seconds = problem.seconds,
    });
  }
  return round;
}

}  // namespace records
