// SPDX-License-Identifier: MIT
#pragma once
// Records files made by the tests themselves, row by row, and the report on
// them caught as the bytes it writes.

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "records/report/report.h"
#include "records/report/schema.h"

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

// A file of this version, with `rounds` in it.
inline void write_records(const std::string& path, const std::vector<PlayedRound>& rounds) {
  ::close(::open(path.c_str(), O_RDWR | O_CREAT, 0600));
  Database db(path, true);
  db.execute("BEGIN IMMEDIATE");
  bring_up_to_date(db);
  Statement add_round(db,
                      "INSERT INTO rounds (started, account, pupil, problem_set, finished, seconds, score)"
                      " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  Statement add_problem(db,
                        "INSERT INTO problems (round, position, problem, first_attempt_right, wrong_answers,"
                        " skipped, answered, seconds) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
  for (const PlayedRound& round : rounds) {
    const auto number = [](std::optional<int> n) {
      return n ? std::optional<std::int64_t>(*n) : std::nullopt;
    };
    add_round.bind(1, round.started)
        .bind(2, round.account)
        .bind(3, round.pupil)
        .bind(4, round.set)
        .bind(5, std::int64_t{round.score.has_value()})
        .bind(6, number(round.seconds))
        .bind(7, number(round.score))
        .run();
    const std::int64_t id = sqlite3_last_insert_rowid(db.handle());
    std::int64_t position = 0;
    for (const PlayedProblem& problem : round.problems) {
      add_problem.bind(1, id)
          .bind(2, ++position)
          .bind(3, problem.problem)
          .bind(4, std::int64_t{problem.first_attempt_right})
          .bind(5, std::int64_t{problem.wrong_answers})
          .bind(6, std::int64_t{problem.skipped})
          .bind(7, std::int64_t{problem.answered})
          .bind(8, problem.seconds)
          .run();
    }
  }
  db.execute("COMMIT");
}

struct Written {
  int status = 0;
  std::string out, err;
};

// What write_report writes, each stream caught whole.
inline Written report_on(const ReportRequest& request) {
  char* out_bytes = nullptr;
  char* err_bytes = nullptr;
  std::size_t out_size = 0, err_size = 0;
  FILE* out = open_memstream(&out_bytes, &out_size);
  FILE* err = open_memstream(&err_bytes, &err_size);
  Written written;
  written.status = write_report(request, out, err);
  std::fclose(out);
  std::fclose(err);
  written.out.assign(out_bytes, out_size);
  written.err.assign(err_bytes, err_size);
  std::free(out_bytes);
  std::free(err_bytes);
  return written;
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
