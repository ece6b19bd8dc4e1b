// SPDX-License-Identifier: MIT
#pragma once
// A round as the drill hands it to the records' writer: a small text form of
// the project's own, versioned, written down a pipe and read by a program
// that trusts nothing in it.
//
// The form, UTF-8, one field a line, each line ended by LF:
//
//   mokisaru-round 1                       the form and its version
//   started 2026-12-21T10:15:03+09:00      local time of the first problem, ISO 8601 with the offset
//   name たろう                            the display name given with --name (line absent: none given)
//   set ７までのたしざん                   the set's caption as the child saw it
//   finished 1                             1: it reached its results; 0: cut short
//   seconds 34                             as the results showed it (finished rounds only)
//   score 80                               as the results showed it (finished rounds only)
//   problem 7-5 1 0 0 1 2.4                text, first attempt right, wrong answers,
//                                          skipped, answered, seconds to the right
//                                          answer from its showing ("-" when not answered)
//   ...                                    one line a problem presented, in order, at most 10
//   end
//
// Text values (name, set) are percent-encoded for every byte below 0x20,
// 0x7F and '%' itself ("%0A", "%25"); nothing else is. A problem's text is
// digits, '+' and '-' only. A round is at most kMaxRoundBytes long; several
// rounds may follow one another on one pipe.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace records::handover {

inline constexpr int kVersion = 1;
inline constexpr std::size_t kMaxRoundBytes = 4096;
inline constexpr std::size_t kMaxProblems = 10;
inline constexpr std::size_t kMaxTextBytes = 256;  // name, set (after decoding)

struct Problem {
  std::string text;  // "7-5"
  bool first_attempt_right = false;
  int wrong_answers = 0;  // 0 .. 99
  bool skipped = false;
  bool answered = false;
  std::optional<double> seconds;  // to the right answer; 0 .. 86400
};

struct Round {
  std::string started;              // "2026-12-21T10:15:03+09:00"
  std::optional<std::string> name;  // UTF-8
  std::string set;                  // UTF-8
  bool finished = false;
  int seconds = 0;  // 0 .. 86400, finished rounds only
  int score = 0;    // 0 .. 100, finished rounds only
  std::vector<Problem> problems;
};

// The round in the form above.
std::string write_round(const Round& round);

// One round from the front of `input`: the round and how many bytes it took,
// or nothing when the form is broken anywhere (any value out of range,
// malformed UTF-8, a line too long, a missing or repeated field), in which
// case the reader takes nothing from the rest of that input either.
struct ReadResult {
  Round round;
  std::size_t consumed = 0;
};
std::optional<ReadResult> read_round(std::string_view input);

}  // namespace records::handover
