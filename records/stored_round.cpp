// SPDX-License-Identifier: MIT
#include "records/stored_round.h"

#include <pwd.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <climits>

#include "text/encoding.h"

namespace records {

using encoding::converted;
using encoding::printable_ascii;

namespace {

// Local time, ISO 8601 with the offset: 2026-12-21T10:15:03+09:00.
std::string local_time(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char text[32];
  const std::size_t length = std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%S%z", &local);
  std::string iso(text, length);
  // Date and time fill the first 19 characters and the offset indexes 19 to 23, so 22 falls
  // between its hours and minutes; any other length is left alone.
  if (iso.size() == 24) iso.insert(22, ":");  // +0900 -> +09:00
  return iso;
}

// Converting UTF-8 to itself is the check: malformed text yields nothing, and its ASCII form with
// '?' is kept instead.
std::string utf8_or_printable(std::string_view text) {
  return converted(text, "UTF-8", "UTF-8").value_or(printable_ascii(text));
}

// " 7-5" as the bank holds it: "7-5".
std::string fact(const std::string& text) {
  // For empty or all-blank text the search gives npos; capped at the size, substr returns an empty
  // string instead of throwing.
  return text.substr(std::min(text.find_first_not_of(' '), text.size()));
}

}  // namespace

std::string login_name() {
  char name[LOGIN_NAME_MAX + 1];
  if (getlogin_r(name, sizeof name) == 0) return utf8_or_printable(name);
  passwd entry{};
  passwd* found = nullptr;
  char buffer[4096];
  // A missing entry also returns 0, but leaves `found` null. The name points into `buffer`, so it
  // is copied before returning.
  if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found) {
    return utf8_or_printable(found->pw_name);
  }
  return "uid " + std::to_string(getuid());
}

Round stored_round(const EndedRound& ended, const std::string& pupil) {
  const drill::RoundRecord& record = ended.round;
  // Seconds and score are copied even when unfinished; SqliteStore::insert then stores NULL for
  // both.
  Round round{
      .started = local_time(ended.started),
      .pupil = pupil,
      .problem_set =
          converted(record.set_caption, "CP932", "UTF-8").value_or(printable_ascii(record.set_caption)),
      .finished = record.finished,
      .seconds = record.elapsed_seconds,
      .score = record.score,
  };
  // SqliteStore::insert numbers positions from 1 in this order.
  for (const drill::ProblemRecord& problem : record.problems) {
    round.problems.push_back({
        .text = fact(problem.text),
        .first_attempt_right = problem.right_first_time(),
        .wrong_answers = problem.wrong_answers,
        .skipped = problem.skipped,
        .answered = problem.answered,
    });
  }
  return round;
}

}  // namespace records
