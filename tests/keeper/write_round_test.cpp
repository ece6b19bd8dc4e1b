// SPDX-License-Identifier: MIT
// The hand-over form, byte for byte, as the writer is to read it.

#include <gtest/gtest.h>

#include "records/handover/handover.h"

namespace records::handover {
namespace {

// Narrow literals are Shift-JIS: UTF-8 text is written u8"...".
std::string utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// One row of the table: the round to write and the whole text expected for it, with what naming
// the row when the comparison fails.
struct Case {
  const char* what;
  Round round;
  std::string form;
};

// After its text a problem has right at the first try, wrong answers, skipped, answered and
// seconds, so {"3+4", false, 2, false, true, 12.0} gives "3+4 0 2 0 1 12". The time 0.125 lies
// exactly halfway between 0.12 and 0.13 and must go up. In the second case the seconds and score
// are set to 99 to show that an unfinished round leaves them out.
TEST(WriteRound, EachFieldAsTheFormHasIt) {
  const Case cases[] = {
      {"a finished round with a name",
       {.started = "2026-12-21T10:15:03+09:00",
        .name = utf8(u8"たろう"),
        .set = utf8(u8"７までのたしざん"),
        .finished = true,
        .seconds = 34,
        .score = 80,
        .problems = {{"7-5", true, 0, false, true, 2.4},
                     {"3+4", false, 2, false, true, 12.0},
                     {"6-1", false, 0, true, false, std::nullopt},
                     {"10-9", true, 0, false, true, 0.125}}},
       utf8(u8"mokisaru-round 1\n"
            u8"started 2026-12-21T10:15:03+09:00\n"
            u8"name たろう\n"
            u8"set ７までのたしざん\n"
            u8"finished 1\n"
            u8"seconds 34\n"
            u8"score 80\n"
            u8"problem 7-5 1 0 0 1 2.4\n"
            u8"problem 3+4 0 2 0 1 12\n"
            u8"problem 6-1 0 0 1 0 -\n"
            u8"problem 10-9 1 0 0 1 0.13\n"
            u8"end\n")},
      {"cut short, no name given: no name line, no time or score",
       {.started = "2026-01-02T03:04:05-05:00",
        .set = "set",
        .finished = false,
        .seconds = 99,
        .score = 99,
        .problems = {{"1+1", false, 1, false, false, std::nullopt}}},
       "mokisaru-round 1\nstarted 2026-01-02T03:04:05-05:00\nset set\nfinished 0\n"
       "problem 1+1 0 1 0 0 -\nend\n"},
      {"controls, DEL and the percent sign encoded in texts, nothing else",
       {.started = "2026-12-21T10:15:03+00:00",
        .name = std::string("a%b\nc\x7f\x1b[2J \t") + utf8(u8"\u202e"),
        .set = "100%\r"},
       "mokisaru-round 1\nstarted 2026-12-21T10:15:03+00:00\nname a%25b%0Ac%7F%1B[2J %09" + utf8(u8"\u202e") +
           "\nset 100%25%0D\nfinished 0\nend\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(write_round(c.round), c.form) << c.what;
}

// Both texts consist of bytes that triple when encoded (0x1F to %1F, the percent sign to %25), so
// each takes 3 * kMaxTextBytes. The round is finished, which adds the seconds and score lines, and
// holds kMaxProblems problems with wide values. Raising either limit may call for a larger
// kMaxRoundBytes.
TEST(WriteRound, AWholeRoundOfLongTextsStaysWithinTheBound) {
  Round round{.started = "2026-12-21T10:15:03+09:00",
              .name = std::string(kMaxTextBytes, '\x1f'),  // each byte three when encoded
              .set = std::string(kMaxTextBytes, '%'),
              .finished = true,
              .seconds = 86400,
              .score = 100};
  for (std::size_t i = 0; i < kMaxProblems; ++i)
    round.problems.push_back({"10-10", false, 99, true, true, 86400.0});
  EXPECT_LE(write_round(round).size(), kMaxRoundBytes);
}

}  // namespace
}  // namespace records::handover
