// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "core/int16.h"
#include "core/round.h"

namespace drill {
namespace {

// Tables of exact inputs and results pin the number rules: an answer worked out from the
// full-width problem on display, halves rounded to the even neighbour, counters held to sixteen
// bits, and clock times cut to whole seconds and subtracted across midnight.
TEST(ExpectedAnswer, ReadsTheFullWidthProblemBack) {
  const struct {
    const char* caption;
    int expected;
  } cases[] = {
      {"　３＋４", 7},
      {"　９＋１", 10},
      {"　５－４", 1},
      {"１０－９", 1},
      {"１０－１", 9},
      // No problem on display.
      {"", 0},
  };
  for (const auto& c : cases) EXPECT_EQ(expected_answer(c.caption), c.expected) << c.expected;
}

TEST(Rounding, HalvesGoToTheEvenNeighbour) {
  const struct {
    double value, rounded;
  } cases[] = {{0.5, 0}, {1.5, 2}, {2.5, 2}, {2.49, 2}, {2.51, 3}, {-0.5, 0}, {-1.5, -2}, {-2.5, -2}, {7, 7}};
  for (const auto& c : cases) EXPECT_EQ(round_half_even(c.value), c.rounded) << c.value;
}

TEST(Rounding, ACounterTakesOnlyWhatFits) {
  EXPECT_EQ(Int16::rounded(32767.4), 32767);
  EXPECT_EQ(Int16::rounded(-32768.5), -32768);
  EXPECT_THROW(Int16::rounded(32767.5), mokisaru::RuntimeError);
  EXPECT_THROW(Int16::rounded(-32769.0), mokisaru::RuntimeError);
}

TEST(WholeSeconds, CutToHundredthsThenRoundedHalfToEven) {
  const struct {
    double time_of_day;
    std::int32_t seconds;
  } cases[] = {
      {36000.0, 36000},
      {36000.49, 36000},
      {36000.5, 36000},
      {36001.5, 36002},
      {36000.51, 36001},
      {36000.999, 36001},
      {86399.995, 86400},
      {0.0, 0},
      // Cut to 36000.50 first, so it does not round up.
      {36000.505, 36000},
  };
  for (const auto& c : cases) EXPECT_EQ(whole_seconds(c.time_of_day), c.seconds) << c.time_of_day;
}

// From 86390 to 10 is ten seconds up to midnight and ten after it, so 20. The last case gives
// 39900, more than a signed sixteen-bit counter holds.
TEST(ElapsedSeconds, CountsForwardAcrossMidnightAndBeyondSixteenBits) {
  EXPECT_EQ(elapsed_seconds(36000, 36042), 42);
  EXPECT_EQ(elapsed_seconds(86390, 10), 20);
  EXPECT_EQ(elapsed_seconds(100, 40000), 39900);
}

}  // namespace
}  // namespace drill
