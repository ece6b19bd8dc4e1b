// SPDX-License-Identifier: MIT
// The writer's reading of the hand-over form: a round taken field by field,
// and every kind of broken input refused whole.

#include <gtest/gtest.h>

#include <string>

#include "records/handover/handover.h"

namespace records::handover {
namespace {

// Narrow literals are Shift-JIS: UTF-8 text is written u8"...".
std::string utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// A finished round of two problems; the tests below each break one thing.
const std::string kRound = utf8(
    u8"mokisaru-round 1\n"
    u8"started 2026-12-21T10:15:03+09:00\n"
    u8"name %25%0Aたろう\n"
    u8"set ７までのたしざん\n"
    u8"finished 1\n"
    u8"seconds 34\n"
    u8"score 80\n"
    u8"problem 7-5 1 0 0 1 2.4\n"
    u8"problem 3+1 0 2 0 1 12\n"
    u8"end\n");

// Changes the first occurrence only. If the text is not in the round, the check reports it and
// replace() then throws on the missing position, so a mistyped case cannot pass as an unchanged
// round.
std::string replaced(const std::string& from, const std::string& to) {
  std::string text = kRound;
  const std::size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return text.replace(at, from.size(), to);
}

TEST(HandoverRead, ARoundIsTakenFieldByField) {
  // The extra text after the round is not an error: reading stops after the end line, and consumed
  // tells the caller where the next round would begin.
  const auto read = read_round(kRound + "more");
  ASSERT_TRUE(read);
  EXPECT_EQ(read->consumed, kRound.size());
  const Round& round = read->round;
  EXPECT_EQ(round.started, "2026-12-21T10:15:03+09:00");
  // %25 stands for the percent sign itself and %0A for a newline; the Japanese letters are passed
  // unescaped.
  EXPECT_EQ(round.name, "%\n" + utf8(u8"たろう"));
  EXPECT_EQ(round.set, utf8(u8"７までのたしざん"));
  EXPECT_TRUE(round.finished);
  EXPECT_EQ(round.seconds, 34);
  EXPECT_EQ(round.score, 80);
  ASSERT_EQ(round.problems.size(), 2u);
  EXPECT_EQ(round.problems[0].text, "7-5");
  EXPECT_TRUE(round.problems[0].first_attempt_right);
  // -1 can never be a recorded time, so a missing value fails the comparison instead of being read
  // as one.
  EXPECT_DOUBLE_EQ(round.problems[0].seconds.value_or(-1), 2.4);
  EXPECT_EQ(round.problems[1].wrong_answers, 2);
  EXPECT_DOUBLE_EQ(round.problems[1].seconds.value_or(-1), 12);
}

TEST(HandoverRead, AnUnfinishedRoundHasNoResultsAndMayLackAName) {
  // With finished 0 the seconds and score lines are left out altogether, and a dash stands for the
  // seconds of an unanswered problem. The second problem is neither skipped nor answered, as when
  // a round is left in the middle of it.
  const std::string text = utf8(
      u8"mokisaru-round 1\nstarted 2026-12-21T10:15:03-03:30\nset たしざん\nfinished 0\n"
      u8"problem 1+1 0 3 1 0 -\nproblem 2+2 0 0 0 0 -\nend\n");
  const auto read = read_round(text);
  ASSERT_TRUE(read);
  EXPECT_FALSE(read->round.name);
  EXPECT_FALSE(read->round.finished);
  EXPECT_TRUE(read->round.problems[0].skipped);
  EXPECT_FALSE(read->round.problems[1].seconds);
}

TEST(HandoverRead, RoundsFollowingOneAnotherAreReadOneAtATime) {
  // The differing score tells the second round from the first, so reading the first one twice
  // would not pass.
  const std::string two = kRound + replaced("score 80", "score 90");
  const auto first = read_round(two);
  ASSERT_TRUE(first);
  const auto second = read_round(std::string_view(two).substr(first->consumed));
  ASSERT_TRUE(second);
  EXPECT_EQ(second->round.score, 90);
  EXPECT_EQ(first->consumed + second->consumed, two.size());
}

struct Broken {
  const char* why;
  std::string text;
};

TEST(HandoverRead, ABrokenRoundIsRefusedWhole) {
  const std::string long_name(kMaxTextBytes + 1, 'a');
  // Each line is valid by itself, a first attempt right after one second, so only their number can
  // be the reason for refusing the round.
  const std::string eleven = [] {
    std::string lines;
    for (int i = 0; i < 11; ++i) lines += "problem 1+1 1 0 0 1 1\n";
    return lines;
  }();
  // Most cases make one change to the valid round, so a refusal can be put down to that change.
  // Some sit just past a limit, such as 86401 seconds or a score of 101. Others break the
  // agreement between flags: right first excludes wrong answers, skipped excludes answered, and
  // seconds are present exactly when the problem was answered. The malformed UTF-8 is the first
  // two bytes of a three-byte letter, and the NUL is built with a length because a plain literal
  // would end before it.
  const Broken cases[] = {
      {"another version", replaced("mokisaru-round 1", "mokisaru-round 2")},
      {"no end", kRound.substr(0, kRound.size() - 4)},
      {"the last line unended", kRound.substr(0, kRound.size() - 1)},
      {"CR LF", replaced("finished 1\n", "finished 1\r\n")},
      {"a field repeated", replaced("score 80\n", "score 80\nscore 80\n")},
      {"fields out of order", replaced("finished 1\nseconds 34\n", "seconds 34\nfinished 1\n")},
      {"a finished round without its score", replaced("score 80\n", "")},
      {"an unknown field", replaced("end\n", "extra 1\nend\n")},
      {"no problem", replaced("problem 7-5 1 0 0 1 2.4\nproblem 3+1 0 2 0 1 12\n", "")},
      {"eleven problems", replaced("problem 7-5 1 0 0 1 2.4\nproblem 3+1 0 2 0 1 12\n", eleven)},
      {"a month 13", replaced("2026-12-21", "2026-13-21")},
      {"a time without its offset", replaced("+09:00", "Z")},
      {"a score over 100", replaced("score 80", "score 101")},
      {"a negative score", replaced("score 80", "score -1")},
      {"a leading zero", replaced("seconds 34", "seconds 034")},
      {"a day's seconds passed", replaced("seconds 34", "seconds 86401")},
      {"a sign in a problem", replaced("7-5 1", "7*5 1")},
      {"a space too many", replaced("7-5 1 0", "7-5  1 0")},
      {"100 wrong answers", replaced("3+1 0 2", "3+1 0 100")},
      {"a flag of 2", replaced("7-5 1 0 0 1", "7-5 2 0 0 1")},
      {"seconds of an unanswered problem", replaced("3+1 0 2 0 1 12", "3+1 0 2 0 0 12")},
      {"an answered problem without seconds", replaced("3+1 0 2 0 1 12", "3+1 0 2 0 1 -")},
      {"right first with wrong answers", replaced("7-5 1 0", "7-5 1 1")},
      {"skipped and answered", replaced("3+1 0 2 0 1", "3+1 0 2 1 1")},
      {"seconds with four decimals", replaced("2.4\n", "2.4001\n")},
      {"seconds as an exponent", replaced("2.4\n", "2e1\n")},
      {"an empty name", replaced(utf8(u8"name %25%0Aたろう"), "name ")},
      {"a raw control in a name", replaced("%0A", "\t")},
      {"a raw escape character", replaced("%0A", "\x1b[2J")},
      {"an escape of a byte that needs none", replaced("%0A", "%41")},
      {"a broken escape", replaced("%0A", "%0")},
      {"an escape in lower case", replaced("%0A", "%0a")},
      {"a name too long", replaced(utf8(u8"%25%0Aたろう"), long_name)},
      {"malformed UTF-8", replaced(utf8(u8"たろう"), "\xE3\x81")},
      {"an overlong UTF-8 form", replaced(utf8(u8"たろう"), "\xC0\xAF")},
      {"a NUL", replaced(utf8(u8"たろう"), std::string(1, '\0'))},
  };
  // A refusal gives back no round at all, so a caller never sees the fields read before the fault.
  for (const Broken& broken : cases) EXPECT_FALSE(read_round(broken.text)) << broken.why;
}

}  // namespace
}  // namespace records::handover
