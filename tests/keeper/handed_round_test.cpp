// SPDX-License-Identifier: MIT
// A round as the drill hands it over, made the round the writer is given.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>

#include "keeper_fixture.h"
#include "records/keeper/handed_round.h"

namespace records {
namespace {

using testing::utf8;

// Pins the local time zone for each test, because the expected start is written with Tokyo's
// offset, and puts the old zone back afterwards.
class HandedRound : public ::testing::Test {
 protected:
  HandedRound() {
    const char* tz = getenv("TZ");
    // getenv gives null for an unset TZ, which must end up unset again and not empty. The value is
    // copied because setenv may overwrite what `tz` points to.
    if (tz) saved_tz_ = tz;
    setenv("TZ", "Asia/Tokyo", 1);
    tzset();
  }
  ~HandedRound() override {
    if (saved_tz_) {
      setenv("TZ", saved_tz_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
    // The C library keeps the zone it last read, so a changed TZ is read again here.
    tzset();
  }

 private:
  std::optional<std::string> saved_tz_;
};

TEST_F(HandedRound, TextsInUtf8TheStartInLocalTimeAndTheFactsAsTheChildSawThem) {
  const drill::RoundRecord record{
      .set_caption = "１０までのこんごう",
      .problems = {{.text = " 7-4", .wrong_answers = 2, .answered = true, .seconds = 6.5},
                   {.text = "10-9", .skipped = true},
                   {.text = " 1+1", .wrong_answers = 250}},
      .finished = true,
      .elapsed_seconds = 40,
      .score = 10,
  };
  // Tokyo is nine hours ahead, so 01:15:03 UTC is expected as 10:15:03+09:00.
  const std::time_t started = 1798420503;  // 2026-12-28T01:15:03Z
  const handover::Round round = handed_round(record, started, utf8(u8"はなこ"));
  EXPECT_EQ(round.started, "2026-12-28T10:15:03+09:00");
  EXPECT_EQ(round.name, utf8(u8"はなこ"));
  EXPECT_EQ(round.set, utf8(u8"１０までのこんごう"));
  EXPECT_TRUE(round.finished);
  EXPECT_EQ(round.seconds, 40);
  EXPECT_EQ(round.score, 10);
  ASSERT_EQ(round.problems.size(), 3u);
  EXPECT_EQ(round.problems[0].text, "7-4");
  EXPECT_FALSE(round.problems[0].first_attempt_right);
  EXPECT_EQ(round.problems[0].wrong_answers, 2);
  EXPECT_EQ(round.problems[0].seconds, 6.5);
  EXPECT_EQ(round.problems[1].text, "10-9");
  EXPECT_TRUE(round.problems[1].skipped);
  EXPECT_EQ(round.problems[1].seconds, std::nullopt);
  EXPECT_EQ(round.problems[2].wrong_answers, 99) << "more than the form counts still keeps the round";
}

TEST_F(HandedRound, ANameLongerThanTheFormHoldsIsCutAfterAWholeCharacter) {
  // The two single bytes shift the three-byte characters off the limit. Were it 64, 20 of them
  // would make 62 bytes and a 21st 65, so the cut must fall back to 62.
  std::string name = "ab";
  while (name.size() < 2 * handover::kMaxTextBytes) name += utf8(u8"あ");
  const handover::Round round = handed_round({.set_caption = "x"}, 0, name);
  ASSERT_TRUE(round.name);
  EXPECT_EQ(round.name->size(), handover::kMaxTextBytes - 2) << "2 + 3n bytes fit, whole";
  // A missing name stays missing and does not become an empty one.
  EXPECT_EQ(handed_round({.set_caption = "x"}, 0, std::nullopt).name, std::nullopt);
}

TEST_F(HandedRound, ACaptionOfNoShiftJisCharactersIsKeptAsPrintableAscii) {
  // 0x82 opens a two-byte Shift-JIS character that never gets its second byte, so it becomes '?'
  // while the 'a' stays.
  EXPECT_EQ(handed_round({.set_caption = "a\x82"}, 0, std::nullopt).set, "a?");
}

}  // namespace
}  // namespace records
