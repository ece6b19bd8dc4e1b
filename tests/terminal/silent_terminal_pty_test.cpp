// SPDX-License-Identifier: MIT
// A terminal that never answers the width probe, and a key held down all
// the while: the backend still gives the terminal back promptly, however
// it ends or stops, for it waits for the answer 100 ms in all.

#include <gtest/gtest.h>
#include <signal.h>
#include <time.h>

#include <string>

#include "pty_session.h"
#include "toolkit/cell_screen.h"
#include "toolkit/terminal/terminal.h"

namespace {

using pty_test::Answer;
using pty_test::Child;
using pty_test::Session;

long long now_ms() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

// The wait for the answer, and room for a busy machine.
constexpr long long kBoundMs = 100 + 200;

// Types `key` every 10 ms until `done` holds; false if it did not within
// two seconds.
bool hold_key_until(Session& session, std::string_view key, const std::function<bool()>& done) {
  const long long give_up = now_ms() + 2000;
  while (!done()) {
    if (now_ms() > give_up) return false;
    session.type(key);
    session.wait_until([] { return false; }, 10);
  }
  return true;
}

struct Ending {
  const char* name;
  void (*act)(Session&);
  // What shows the terminal given back (and, after a stop, taken again).
  bool (*done)(const Session&);
};

void PrintTo(const Ending& e, std::ostream* os) { *os << e.name; }

bool given_back(const Session& session) {
  for (const std::string& line : session.reports()) {
    if (line == "given back") return true;
  }
  return false;
}

bool taken_again(const Session& session) {
  const std::string& out = session.output();
  const std::size_t left = out.find("\x1b[?1049l");
  return left != std::string::npos && out.find("\x1b[?1049h", left) != std::string::npos;
}

class SilentTerminal : public testing::TestWithParam<Ending> {};

TEST_P(SilentTerminal, GivesTheTerminalBackPromptlyWhileAKeyIsHeld) {
  Session session(25, 80, Answer::Silent, "xterm-256color", [](const Child& child) {
    auto backend = tk::open_terminal();
    backend->present(tk::CellScreen{}, std::nullopt);
    Child::mark();
    // Ends as the program does: on a signal, on Ctrl+C, on a click.
    for (;;) {
      const tk::Event e = backend->wait_event();
      if (e.type == tk::Event::Type::Terminate || e.type == tk::Event::Type::Break ||
          e.type == tk::Event::Type::MouseRelease)
        break;
    }
    backend.reset();
    child.report("given back");
  });
  ASSERT_TRUE(session.wait_for_marks(1));
  ASSERT_TRUE(hold_key_until(session, "x", [start = now_ms()] { return now_ms() - start > 150; }));
  const long long start = now_ms();
  GetParam().act(session);
  ASSERT_TRUE(hold_key_until(session, "x", [&] { return GetParam().done(session); }))
      << "still waiting for the answer while the key is held";
  EXPECT_LT(now_ms() - start, kBoundMs);
  session.signal(SIGTERM);
  session.finish();
}

INSTANTIATE_TEST_SUITE_P(
    Endings, SilentTerminal,
    testing::Values(Ending{"sigterm", [](Session& s) { s.signal(SIGTERM); }, given_back},
                    Ending{"ctrl_c", [](Session& s) { s.type("\x03"); }, given_back},
                    Ending{"click", [](Session& s) { s.type("\x1b[<0;5;5M\x1b[<0;5;5m"); }, given_back},
                    // Alone in its session, the process is not really stopped: it gives the
                    // terminal back and takes it again at once.
                    Ending{"stop", [](Session& s) { s.signal(SIGTSTP); }, taken_again}),
    [](const auto& test) { return std::string(test.param.name); });

}  // namespace
