// Asking a terminal how wide it draws ambiguous-width characters, on a
// pseudo-terminal that answers one way, the other, or not at all.

#include "toolkit/terminal/width_probe.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <time.h>
#include <unistd.h>

#include <optional>

namespace {

using tk::term::AmbiguousWidth;

// Text or other sequences ahead of the report are skipped: "ESC [ A ESC [ 5 ; 40 R" gives 40. A
// report that is cut off, lacks its row or column, or ends in another letter gives nothing.
TEST(CursorReport, ColumnIsRead) {
  EXPECT_EQ(tk::term::reported_column("\x1b[12;3R"), 3);
  EXPECT_EQ(tk::term::reported_column("typed\x1b[1;2R"), 2);
  EXPECT_EQ(tk::term::reported_column("\x1b[A\x1b[5;40R"), 40);
  for (const char* no_report : {"", "\x1b[12;3", "\x1b[3R", "\x1b[;3R", "\x1b[1;R", "\x1b[1;3x"}) {
    EXPECT_EQ(tk::term::reported_column(no_report), std::nullopt) << testing::PrintToString(std::string(no_report));
  }
}

// The test plays the terminal on the master end, while the probe reads and writes the slave end.
class Pty : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(openpty(&master_, &slave_, nullptr, nullptr, nullptr), 0);
    // Raw mode hands an answer over without waiting for a newline, and keeps it from being echoed
    // into what written() reads.
    termios raw{};
    tcgetattr(slave_, &raw);
    cfmakeraw(&raw);
    tcsetattr(slave_, TCSANOW, &raw);
  }
  void TearDown() override {
    close(master_);
    close(slave_);
  }
  // What the probe wrote to the terminal.
  std::string written() {
    std::string out;
    pollfd in{master_, POLLIN, 0};
    char buffer[64];
    // Stops once the cursor request has come, or after 100 ms of silence if it never does.
    while (poll(&in, 1, 100) > 0) {
      const ssize_t n = read(master_, buffer, sizeof buffer);
      if (n <= 0) break;
      out.append(buffer, static_cast<std::size_t>(n));
      if (out.find("\x1b[6n") != std::string::npos) break;
    }
    return out;
  }
  AmbiguousWidth probe() { return tk::term::probe_ambiguous_width(slave_, slave_, "\xe2\x94\x80", 120); }

  int master_ = -1, slave_ = -1;
};

TEST_F(Pty, AnswerInColumnThreeMeansWide) {
  // The answer is already waiting when the probe asks: the terminal is fast.
  ASSERT_EQ(write(master_, "\x1b[24;3R", 7), 7);
  EXPECT_EQ(probe(), AmbiguousWidth::Wide);
  // From column 1 after the carriage return, a character two columns wide leaves the cursor in
  // column 3, a narrow one in column 2.
  EXPECT_EQ(written(), "\r\xe2\x94\x80\x1b[6n");
}

TEST_F(Pty, AnswerInColumnTwoMeansNarrow) {
  ASSERT_EQ(write(master_, "\x1b[24;2R", 7), 7);
  EXPECT_EQ(probe(), AmbiguousWidth::Narrow);
}

TEST_F(Pty, NoAnswerMeansNarrowAfterAShortWait) {
  timespec start{}, end{};
  clock_gettime(CLOCK_MONOTONIC, &start);
  EXPECT_EQ(probe(), AmbiguousWidth::Narrow);
  clock_gettime(CLOCK_MONOTONIC, &end);
  const long long ms = (end.tv_sec - start.tv_sec) * 1000LL + (end.tv_nsec - start.tv_nsec) / 1000000;
  // The lower bound shows that the probe did wait, the upper one that it gave up.
  EXPECT_GE(ms, 100);
  EXPECT_LT(ms, 1000);
}

}  // namespace
