// SPDX-License-Identifier: MIT
// Many writers on one server, one shared records file: each round is
// written in a transaction of its own, and none is lost.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <string>

#include "records/monotonic.h"
#include "records/store.h"
#include "tests/records/records_fixture.h"

namespace records {
namespace {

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

// The lock a writer waits for, at most.
constexpr double kLockWait = 10.0;

// One writer's rounds, each saved in a transaction of its own; the longest
// a save took, in seconds, or a negative number when a round was lost.
double write_rounds(const std::string& path, int writer) {
  SqliteStore store(path, false, "pupil " + std::to_string(writer));
  double longest = 0;
  for (int n = 0; n < kRoundsEach; ++n) {
    const double begun = monotonic_seconds();
    const SaveResult result = store.save({{played_round(n), 0}}, kLockWait);
    if (result.outcome != SaveResult::Outcome::Saved) {
      std::fprintf(stderr, "%s\n", result.message.c_str());
      return -1;
    }
    longest = std::max(longest, monotonic_seconds() - begun);
  }
  return longest;
}

TEST(ManyWriters, ThirtyAtOnceLoseNoRound) {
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
  std::printf("the longest save of %d copies: %.1f ms\n", kWriters, worst * 1e3);
  EXPECT_EQ(rows(path, "SELECT count(*), count(DISTINCT pupil) FROM rounds"),
            std::vector<std::string>{"600|30"});
  EXPECT_EQ(rows(path, "SELECT count(*) FROM problems"), std::vector<std::string>{"6000"});
}

}  // namespace
}  // namespace records
