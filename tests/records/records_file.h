// SPDX-License-Identifier: MIT
#pragma once
// Records files made by the tests themselves, row by row, and the report on
// them caught as the bytes it writes.

#include <gtest/gtest.h>
#include <stdio.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "records/report/report.h"
#include "records/report/schema.h"
#include "records/writer/store.h"
#include "tests/records/report_capture.h"

namespace records::testing {

// A problem as recorded: its text, right at the first try, wrong answers,
// skipped, answered, and its seconds.
struct PlayedProblem {
  std::string problem;
  bool first_attempt_right = true;
  int wrong_answers = 0;
  bool skipped = false;
  bool answered = true;
  std::optional<double> seconds;
};

struct PlayedRound {
  std::string started;  // "2026-12-01T09:00:00+09:00"
  std::optional<std::string> account;
  std::string pupil;
  std::string set;
  std::optional<int> seconds, score;  // nothing: given up
  std::vector<PlayedProblem> problems;
};

inline PlayedProblem right(const char* problem, double seconds = 2) {
  return {problem, true, 0, false, true, seconds};
}
inline PlayedProblem wrong_first(const char* problem, double seconds = 9) {
  return {problem, false, 1, false, true, seconds};
}
inline PlayedProblem skipped(const char* problem) { return {problem, false, 0, true, false, std::nullopt}; }
inline PlayedProblem untouched(const char* problem) {
  return {problem, false, 0, false, false, std::nullopt};
}

// A file of this version, with `rounds` in it, kept as the writer keeps them.
inline void write_records(const std::string& path, const std::vector<PlayedRound>& rounds) {
  std::vector<Round> kept;
  for (const PlayedRound& played : rounds) {
    Round& round = kept.emplace_back(Round{
        .started = played.started,
        .pupil = played.pupil,
        .problem_set = played.set,
        .finished = played.score.has_value(),
        .seconds = played.seconds.value_or(0),
        .score = played.score.value_or(0),
        .account = played.account,
    });
    for (const PlayedProblem& problem : played.problems) {
      round.problems.push_back({problem.problem, problem.first_attempt_right, problem.wrong_answers,
                                problem.skipped, problem.answered, problem.seconds});
    }
  }
  SqliteStore store(path, NewFile{});
  ASSERT_EQ(store.add(kept, 1.0).outcome, SaveResult::Outcome::Saved);
}

// The lines of a text.
inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    lines.push_back(text.substr(start, end - start));
    start = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

}  // namespace records::testing
