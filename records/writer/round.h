// SPDX-License-Identifier: MIT
#pragma once
// A round as the records keep it: its texts in UTF-8, its start in local
// time.

#include <optional>
#include <string>
#include <vector>

namespace records {

struct Problem {
  std::string text;  // "7-5"
  bool first_attempt_right = false;
  int wrong_answers = 0;
  bool skipped = false;           // the next one was asked for before it was answered
  bool answered = false;          // answered right in the end
  std::optional<double> seconds;  // from its showing to the right answer
};

struct Round {
  std::string started;      // local time, ISO 8601: "2026-12-21T10:15:03+09:00"
  std::string pupil;        // UTF-8, the name given, else the account
  std::string problem_set;  // the set's caption, UTF-8: "７までのたしざん"
  bool finished = false;    // reached its results
  int seconds = 0;          // as shown with the results
  int score = 0;            // as shown with the results
  std::vector<Problem> problems;
  std::optional<std::string> account;  // the login name of the account that played
};

}  // namespace records
