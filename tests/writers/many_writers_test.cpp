// SPDX-License-Identifier: MIT
// Many copies of the program on one server, one shared records file: each
// copy hands every round to a writer process of its own, as a round's end
// does, and no round is lost.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "records/report/monotonic.h"
#include "tests/records/records_fixture.h"
#include "tests/records_writer/writer_process.h"

namespace records {
namespace {

using testing::round_text;
using testing::rows;
using testing::run_writer;
using testing::TempFolder;

constexpr int kCopies = 30;
constexpr int kRoundsEach = 20;

// One copy's rounds, a writer each, one after another: how many were not
// kept.
int write_rounds(const std::string& path, int copy) {
  int lost = 0;
  for (int n = 0; n < kRoundsEach; ++n) {
    const auto run = run_writer({"--records=" + path}, round_text(n, "pupil" + std::to_string(copy)));
    if (run.status != 0 || !run.lines.empty()) {
      std::fprintf(stderr, "%s\n", run.lines.empty() ? run.error.c_str() : run.lines[0].c_str());
      ++lost;
    }
  }
  return lost;
}

TEST(ManyWriters, ThirtyCopiesHandingOverRoundsAtOnceLoseNone) {
  TempFolder folder;
  const std::string path = folder.file("class.sqlite");
  int go[2];
  ASSERT_EQ(pipe(go), 0);
  const double begun = monotonic_seconds();
  for (int copy = 0; copy < kCopies; ++copy) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      close(go[1]);
      char none;
      (void)!read(go[0], &none, 1);  // all start together, when the pipe closes
      _exit(write_rounds(path, copy) == 0 ? 0 : 1);
    }
  }
  close(go[0]);
  close(go[1]);
  int failed = 0;
  for (int status = 0; wait(&status) > 0;) failed += !WIFEXITED(status) || WEXITSTATUS(status) != 0;
  std::printf("%d writers for %d copies at once: %.1f s\n", kCopies * kRoundsEach, kCopies,
              monotonic_seconds() - begun);

  EXPECT_EQ(failed, 0) << "copies that lost rounds";
  EXPECT_EQ(rows(path, "SELECT count(*), count(DISTINCT pupil) FROM rounds"),
            std::vector<std::string>{"600|30"});
  EXPECT_EQ(rows(path, "SELECT count(*) FROM problems"), std::vector<std::string>{"1200"});
  EXPECT_EQ(rows(path, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
}

}  // namespace
}  // namespace records
