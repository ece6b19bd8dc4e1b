// SPDX-License-Identifier: MIT
// The program at the limits of what its terminal may say of itself: a size
// as large as the tty allows, under a terminfo entry with no repeat, and
// strings as long as an entry holds. However large the terminal, a repaint
// is a bounded piece of work in bounded memory, a signal or Ctrl+C is acted
// on at once and the terminal is given back; however long the strings, a
// crash gives back everything.

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <string>

#include "pty_session.h"

namespace {

using pty_test::Answer;
using pty_test::Child;
using pty_test::now_ms;
using pty_test::run_program;
using pty_test::Session;

constexpr char kMarker[] = "\x1bPmark\x1b\\";

// A build with AddressSanitizer draws some ten times slower, and its shadow
// memory and quarantine add to every process's peak: bounds on the time of
// whole frames and on memory grow with it.
#if defined(__SANITIZE_ADDRESS__)
constexpr long long kSlowerBuild = 10;
constexpr long kLargerBuild = 3;
#else
constexpr long long kSlowerBuild = 1;
constexpr long kLargerBuild = 1;
#endif
const std::string kCaption = reinterpret_cast<const char*>(u8"ぬぺろの　もきさる");

// The processor time a process has used, user and system, in milliseconds.
long cpu_ms(pid_t pid) {
  std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
  std::string line;
  std::getline(stat, line);
  // The fields after the command's name, which is in parentheses: utime and
  // stime are the 12th and 13th of them.
  std::istringstream fields(line.substr(line.rfind(')') + 2));
  std::string field;
  long user = 0, system = 0;
  for (int i = 1; i <= 13 && fields >> field; ++i) {
    if (i == 12) user = std::stol(field);
    if (i == 13) system = std::stol(field);
  }
  return (user + system) * 1000 / sysconf(_SC_CLK_TCK);
}

// The most memory the process has held, in kB (VmHWM).
long peak_kb(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  }
  return -1;
}

// The undoing of the terminal's modes under TERM=screen, as the output's end.
void expect_given_back(const Session& session, std::size_t from) {
  const std::string after = session.output().substr(from);
  for (const char* reset : {"\x1b[?1000l", "\x1b[?2004l", "\x1b[?25h", "\x1b[?1049l"}) {
    EXPECT_NE(after.find(reset), std::string::npos) << testing::PrintToString(std::string(reset));
  }
  EXPECT_TRUE(pty_test::same_modes(session.initial_modes(), session.modes()));
}

// --- a terminal as large as a tty can say -----------------------------------

struct HugeCase {
  int rows, columns;
};

void PrintTo(const HugeCase& c, std::ostream* os) { *os << c.columns << "x" << c.rows; }

class HugeTerminal : public testing::TestWithParam<HugeCase> {
 protected:
  // The program's main window up, then the terminal resized to the size.
  void SetUp() override {
    ASSERT_TRUE(session.wait_until([&] { return session.output().find(kCaption) != std::string::npos; }));
    ASSERT_TRUE(session.settle());
  }
  // A resize between the size and one column less: each one repaints the
  // whole terminal.
  void resize(int narrower = 0) {
    session.resize_beyond_the_model(GetParam().rows, GetParam().columns - narrower);
  }

  Session session{25, 80, Answer::Narrow, "screen", run_program};
};

TEST_P(HugeTerminal, ARepaintIsBoundedInTimeBytesAndMemory) {
  for (int narrower : {0, 1}) {
    SCOPED_TRACE(narrower);
    const long cpu_before = cpu_ms(session.pid());
    const std::size_t bytes_before = session.output().size();
    resize(narrower);
    ASSERT_TRUE(session.settle());
    // At most a byte for each of 1000x1000 cells, and a cursor move a row.
    EXPECT_LT(session.output().size() - bytes_before, 1100u * 1000u);
    EXPECT_LT(cpu_ms(session.pid()) - cpu_before, 250 * kSlowerBuild);
  }
  EXPECT_GT(peak_kb(session.pid()), 0);
  EXPECT_LT(peak_kb(session.pid()), 20 * 1024 * kLargerBuild);
  const std::size_t before_end = session.output().size();
  session.signal(SIGTERM);
  const int status = session.finish();
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  expect_given_back(session, before_end);
}

// A signal that comes while a repaint goes out cuts it short: the program
// ends by it at once, and gives the terminal back.
TEST_P(HugeTerminal, ASignalDuringARepaintEndsTheProgramAtOnce) {
  const std::size_t before = session.output().size();
  resize(1);
  ASSERT_TRUE(session.wait_until([&] { return session.output().size() > before; }));
  const long long signalled = now_ms();
  session.signal(SIGTERM);
  ASSERT_TRUE(session.wait_until([&] { return session.ended(); }, 3000));
  EXPECT_LT(now_ms() - signalled, 250);
  const int status = session.finish();
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGTERM);
  expect_given_back(session, before);
}

// Ctrl+C after a repaint: the break message at once, then the end on a key.
TEST_P(HugeTerminal, CtrlCShowsTheBreakMessageAtOnce) {
  resize();
  const std::size_t before = session.output().size();
  const long long typed = now_ms();
  session.type("\x03");
  ASSERT_TRUE(
      session.wait_until([&] { return session.output().find("*Break*", before) != std::string::npos; }));
  ASSERT_TRUE(session.settle());
  EXPECT_LT(now_ms() - typed, 1000 * kSlowerBuild);
  const std::size_t before_end = session.output().size();
  session.type("x");
  const int status = session.finish();
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  expect_given_back(session, before_end);
}

INSTANTIATE_TEST_SUITE_P(Sizes, HugeTerminal, testing::Values(HugeCase{65535, 65535}, HugeCase{10000, 10000}),
                         [](const auto& test) { return std::to_string(test.param.columns); });

// --- a terminfo entry with long strings ------------------------------------

std::string repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// A terminal of its own, compiled with tic into a folder of the test's: an
// xterm whose attribute reset is some 3 kB long.
class LongStrings : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    std::ostringstream source;
    source << "mokisaru-long|xterm with a long attribute reset,\n\tsgr0=\\E(B\\E[m" << repeated("\\E[0m", 600)
           << ",\n\tuse=xterm-256color,\n";
    terminfo_ = std::make_unique<pty_test::CompiledTerminfo>("mokisaru-long", source.str());
  }
  static void TearDownTestSuite() { terminfo_.reset(); }
  void SetUp() override {
    if (!terminfo_->made()) GTEST_SKIP() << "tic could not compile the entry";
  }
  static std::unique_ptr<pty_test::CompiledTerminfo> terminfo_;
};

std::unique_ptr<pty_test::CompiledTerminfo> LongStrings::terminfo_;

TEST_F(LongStrings, ACrashGivesBackTheScreenTheCursorAndTheModes) {
  const std::string terminfo = terminfo_->folder();
  Session session(25, 80, Answer::Narrow, "mokisaru-long", [terminfo](const Child& child) {
    setenv("TERMINFO", terminfo.c_str(), 1);
    pty_test::crash_after_a_frame(child);
  });
  ASSERT_TRUE(session.wait_for_marks(1));
  const int status = session.finish();
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  const std::string after = session.output().substr(session.output().find(kMarker) + sizeof kMarker - 1);
  for (const char* reset :
       {"\x1b[?2004l", "\x1b[?1006l", "\x1b[?1000l", "\x1b[?25h", "\x1b[?1l", "\x1b[?1049l"}) {
    EXPECT_NE(after.find(reset), std::string::npos) << testing::PrintToString(std::string(reset));
  }
  const std::string long_reset = "\x1b(B\x1b[m" + repeated("\x1b[0m", 600);
  // Whole, and last: a terminal that took only part of it would lose the
  // colours, never the modes.
  EXPECT_GT(after.find(long_reset), after.find("\x1b[?1049l"));
  EXPECT_NE(after.find(long_reset), std::string::npos);
  EXPECT_TRUE(session.model().cursor_visible());
  EXPECT_TRUE(pty_test::same_modes(session.initial_modes(), session.modes()));
}

}  // namespace
