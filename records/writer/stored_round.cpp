// SPDX-License-Identifier: MIT
#include "records/writer/stored_round.h"

#include <pwd.h>
#include <unistd.h>

#include "text/encoding.h"

namespace records {

using encoding::converted;
using encoding::printable_ascii;

namespace {

// Converting UTF-8 to itself serves as the validity test: text that fails it comes back as
// printable ASCII.
std::string utf8_or_printable(std::string_view text) {
  return converted(text, "UTF-8", "UTF-8").value_or(printable_ascii(text));
}

}  // namespace

std::string login_name() {
  passwd entry{};
  passwd* found = nullptr;
  char buffer[4096];
  if (getpwuid_r(getuid(), &entry, buffer, sizeof buffer, &found) == 0 && found) {
    return utf8_or_printable(found->pw_name);
  }
  return "uid " + std::to_string(getuid());
}

// The name falls back to the account only when none was handed over. The account is kept either
// way: a round named "Aki" played by "s01" is stored with pupil "Aki" and account "s01".
Round stored_round(const handover::Round& handed, const std::string& account) {
  Round round{
      .started = handed.started,
      .pupil = handed.name.value_or(account),
      .problem_set = handed.set,
      .finished = handed.finished,
      .seconds = handed.seconds,
      .score = handed.score,
      .account = account,
  };
  // The order must be kept, since the store numbers positions from 1 as it walks this list.
  for (const handover::Problem& problem : handed.problems) {
    round.problems.push_back({
        .text = problem.text,
        .first_attempt_right = problem.first_attempt_right,
        .wrong_answers = problem.wrong_answers,
        .skipped = problem.skipped,
        .answered = problem.answered,
        .seconds = problem.seconds,
    });
  }
  return round;
}

}  // namespace records
