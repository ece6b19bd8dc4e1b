// SPDX-License-Identifier: MIT
// Many copies of the program on one server, one shared records file: each
// round is written as a round's end writes it, and none is lost, none
// waits past the bound.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "records/writer/monotonic.h"
#include "tests/records/records_fixture.h"

namespace records {
namespace {

using testing::linked_module;
using testing::rows;
using testing::TempFolder;

constexpr int kWriters = 30;
constexpr int kRoundsEach = 20;

drill::RoundRecord played_round(int n) {
  drill::RoundRecord round{
      .set_caption = "５までのたしざん", .finished = true, .elapsed_seconds = n, .score = 100};
  for (int i = 0; i < 10; ++i) round.problems.push_back({.text = " 1+1", .answered = true});
  return round;
}

// One copy's rounds, each saved as a round's end saves it; the longest a
// save held the caller up, in seconds, or a negative number when the last
// try at exit still lost rounds.
double write_rounds(const std::string& path, int writer) {
  RecordKeeper keeper({path, false}, "pupil " + std::to_string(writer), linked_module);
  double longest = 0;
  for (int n = 0; n < kRoundsEach; ++n) {
    keeper.round_started();
    keeper.round_ended(played_round(n));
    const double begun = monotonic_seconds();
    keeper.save_during_play();
    longest = std::max(longest, monotonic_seconds() - begun);
  }
  if (const std::optional<std::string> lost = keeper.finish()) {
    std::fprintf(stderr, "%s\n", lost->c_str());
    return -1;
  }
  return longest;
}

TEST(ManyWriters, ThirtyCopiesAtOnceLoseNoRoundAndNoneWaitsPastTheBound) {
  TempFolder folder;
  const std::string path = folder.file("class.sqlite");
  int go[2], results[2];
  ASSERT_EQ(pipe(go), 0);
  ASSERT_EQ(pipe(results), 0);
  for (int writer = 0; writer < kWriters; ++writer) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(go[1]);
      char none;
      (void)!read(go[0], &none, 1);  // all start together, when the pipe closes
      const double longest = write_rounds(path, writer);
      (void)!write(results[1], &longest, sizeof longest);
      _exit(0);
    }
  }
  close(go[0]);
  close(go[1]);
  close(results[1]);
  std::vector<double> longest;
  for (double seconds; read(results[0], &seconds, sizeof seconds) == sizeof seconds;)
    longest.push_back(seconds);
  close(results[0]);
  while (wait(nullptr) > 0) {
  }

  ASSERT_EQ(longest.size(), static_cast<std::size_t>(kWriters));
  EXPECT_GE(*std::min_element(longest.begin(), longest.end()), 0) << "a copy lost rounds";
  const double worst = *std::max_element(longest.begin(), longest.end());
  EXPECT_LE(worst, kInputWaitBound) << "seconds";
  std::printf("the longest save of %d copies: %.1f ms\n", kWriters, worst * 1e3);
  EXPECT_EQ(rows(path, "SELECT count(*), count(DISTINCT pupil) FROM rounds"),
            std::vector<std::string>{"600|30"});
  EXPECT_EQ(rows(path, "SELECT count(*) FROM problems"), std::vector<std::string>{"6000"});
}

}  // namespace
}  // namespace records
