// SPDX-License-Identifier: MIT
// The backend on a pseudo-terminal, with a screen model standing in for the
// terminal: what it draws, how it reads keys and the mouse, resizing, and
// how it gives the terminal back.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <memory>
#include <optional>

#include "event_text.h"
#include "pty_session.h"
#include "toolkit/cell_screen.h"
#include "toolkit/terminal/terminal.h"
#include "utf8.h"

namespace {

using pty_test::Answer;
using pty_test::Child;
using pty_test::Session;
using term_test::describe;
using term_test::utf8;
using tk::CellScreen;
using vt::kContinuation;

constexpr char kMarker[] = "\x1bPmark\x1b\\";

// The output between the n-th marker and the next (n = 0: before the first).
std::string between_marks(const std::string& output, int n) {
  std::size_t begin = 0;
  for (int i = 0; i < n; ++i) begin = output.find(kMarker, begin) + sizeof kMarker - 1;
  const std::size_t end = output.find(kMarker, begin);
  return output.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

// Reports every event until a Terminate.
void report_events(tk::Backend& backend, const Child& child) {
  for (;;) {
    const tk::Event e = backend.wait_event();
    child.report(describe(e));
    if (e.type == tk::Event::Type::Terminate) return;
  }
}

// A screen of '#' on red, marked once it is out, then every event reported.
void paint_then_report(const Child& child) {
  auto backend = tk::open_terminal();
  CellScreen s;
  s.fill(s.bounds(), '#', tk::kLightCyan, tk::kRed);
  backend->present(s, std::nullopt);
  Child::mark();
  report_events(*backend, child);
}

// --- drawing ---------------------------------------------------------------

struct DrawCase {
  Answer answer;
  // Terminal cells of screen row 3 from column 10 ("A○B") after each step.
  std::u32string steps[3];
  std::u32string single_frame, double_frame;
};

void PrintTo(const DrawCase& c, std::ostream* os) { *os << "answer " << static_cast<int>(c.answer); }

class Drawing : public testing::TestWithParam<DrawCase> {};

// A 100x30 terminal: the screen sits 2 rows down and 10 columns in.
constexpr int kTop = 2, kLeft = 10;

TEST_P(Drawing, KeepsEveryCharacterInItsTwoCells) {
  const DrawCase& param = GetParam();
  Session session(30, 100, param.answer, "xterm-256color", [](const Child&) {
    auto backend = tk::open_terminal();
    // Typed after the width probe's answer: once it has come, the width is known.
    backend->wait_event();
    CellScreen s;
    s.set_margin({'#', tk::Glyph::None, tk::CellPart::Single, tk::kLightCyan, tk::kRed});
    s.fill(s.bounds(), ' ', tk::kWhite, tk::kBlue);
    s.put_text(3, 10, "A○B", tk::kYellow, tk::kBlue, s.bounds());
    s.put_text(3, 20, "あいX", tk::kYellow, tk::kBlue, s.bounds());
    s.draw_box({5, 10, 3, 6}, tk::FrameStyle::Single, tk::kBrightWhite, tk::kBlue, s.bounds());
    s.draw_box({5, 20, 3, 6}, tk::FrameStyle::Double, tk::kBrightWhite, tk::kBlue, s.bounds());
    backend->present(s, std::nullopt);
    Child::mark();
    // Cells on both sides of the ○, which curses may step over by
    // reprinting what it believes is there.
    s.put_text(3, 10, "a", tk::kYellow, tk::kBlue, s.bounds());
    s.put_text(3, 13, "b", tk::kYellow, tk::kBlue, s.bounds());
    backend->present(s, std::nullopt);
    Child::mark();
    s.put_text(3, 11, "※", tk::kYellow, tk::kBlue, s.bounds());
    backend->present(s, std::nullopt);
    Child::mark();
    s.put_text(20, 40, "Q", tk::kYellow, tk::kBlue, s.bounds());
    backend->present(s, std::nullopt);
    Child::mark();
  });
  ASSERT_TRUE(session.wait_until([&] { return session.output().find("\x1b[6n") != std::string::npos; }));
  session.type("!");
  ASSERT_TRUE(session.wait_for_marks(4));
  EXPECT_EQ(session.finish(), 0);

  const vt::Model& model = session.model();
  const auto cells = [&](int mark, int row, int col, int count) {
    std::u32string out;
    for (int i = 0; i < count; ++i) {
      out.push_back(vt::Model::mark_cell(model.marks()[static_cast<std::size_t>(mark)], model.columns(),
                                         kTop + row, kLeft + col + i));
    }
    return out;
  };
  for (int step = 0; step < 3; ++step) {
    EXPECT_EQ(cells(step, 3, 10, 4), param.steps[step]) << "step " << step;
    EXPECT_EQ(cells(step, 3, 20, 5), (std::u32string{U'あ', kContinuation, U'い', kContinuation, U'X'}))
        << "step " << step;
  }
  EXPECT_EQ(cells(0, 5, 10, 6), param.single_frame);
  EXPECT_EQ(cells(0, 5, 20, 6), param.double_frame);

  // The margin around the centred screen.
  const auto& first = model.marks()[0];
  for (auto [row, col] : {std::pair{0, 0}, {kTop, kLeft - 1}, {kTop + 25, 50}, {29, 99}, {kTop, 90}}) {
    EXPECT_EQ(vt::Model::mark_cell(first, 100, row, col), U'#') << row << "," << col;
  }
  EXPECT_EQ(vt::Model::mark_cell(first, 100, kTop, kLeft), U' ');
  EXPECT_TRUE(model.unknown().empty()) << model.unknown().front();

  // Only what changed goes out: one cell costs a cursor move, colours and
  // the character.
  const std::string one_cell = between_marks(session.output(), 3);
  EXPECT_LT(one_cell.size(), 40u) << testing::PrintToString(one_cell);
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, Drawing,
    testing::Values(DrawCase{Answer::Narrow, {U"A○ B", U"a○ b", U"a※ b"}, U"┌────┐", U"╔════╗"},
                    DrawCase{Answer::Silent, {U"A○ B", U"a○ b", U"a※ b"}, U"┌────┐", U"╔════╗"},
                    DrawCase{Answer::Wide,
                             {std::u32string{U'A', U'○', kContinuation, U'B'},
                              std::u32string{U'a', U'○', kContinuation, U'b'},
                              std::u32string{U'a', U'※', kContinuation, U'b'}},
                             U"+----+",
                             U"*====*"}),
    [](const testing::TestParamInfo<DrawCase>& test) {
      return test.param.answer == Answer::Wide     ? "Wide"
             : test.param.answer == Answer::Narrow ? "Narrow"
                                                   : "Silent";
    });

// --- start-up --------------------------------------------------------------

// The first frame goes out at once; the width probe's answer, whenever it
// comes, only redraws it. This terminal answers only once it has the first
// frame: a program that waited for the answer would never draw.
TEST(Startup, TheFirstFrameDoesNotWaitForTheWidthProbe) {
  Session session(25, 80, Answer::WideAfterFirstMark, "xterm-256color", [](const Child& child) {
    auto backend = tk::open_terminal();
    CellScreen s;
    s.draw_box({2, 2, 3, 6}, tk::FrameStyle::Double, tk::kBlack, tk::kWhite, s.bounds());
    backend->present(s, std::nullopt);
    Child::mark();
    report_events(*backend, child);
  });
  ASSERT_TRUE(session.wait_for_marks(1));
  EXPECT_EQ(vt::Model::mark_cell(session.model().marks()[0], 80, 2, 2), U'\u2554') << "drawn narrow first";
  ASSERT_TRUE(session.wait_until([&] { return session.model().at(2, 2) == U'*'; })) << "then again, wide";
  EXPECT_EQ(session.model().cells(3, 2, 6), U"|    |");
  session.signal(SIGTERM);
  EXPECT_EQ(session.finish(), 0);
  EXPECT_TRUE(session.model().unknown().empty()) << session.model().unknown().front();
}

// Keys typed while the probe's answer is on its way are kept, in order.
TEST(Startup, InputAroundTheProbesAnswerIsKept) {
  Session session(25, 80, Answer::NarrowAmidKeys, "xterm-256color", [](const Child& child) {
    auto backend = tk::open_terminal();
    backend->present(CellScreen{}, std::nullopt);
    Child::mark();
    report_events(*backend, child);
  });
  ASSERT_TRUE(session.wait_until([&] { return session.reports().size() >= 2; }));
  session.signal(SIGTERM);
  EXPECT_EQ(session.finish(), 0);
  EXPECT_EQ(session.reports(), (std::vector<std::string>{"Char:k", "Char:j", "Terminate 15"}));
}

// A cursor position report already waiting when the program starts (typed
// ahead, or left by another program) came before the question and answers
// nothing: the terminal's own answer, narrow, decides. Keys typed with it
// are kept.
TEST(Startup, AReplyFromBeforeTheQuestionIsNoAnswer) {
  Session session(25, 80, Answer::Narrow, "xterm-256color", [](const Child& child) {
    child.report("starting");
    usleep(300 * 1000);
    auto backend = tk::open_terminal();
    CellScreen s;
    s.draw_box({2, 2, 3, 6}, tk::FrameStyle::Double, tk::kBlack, tk::kWhite, s.bounds());
    backend->present(s, std::nullopt);
    report_events(*backend, child);
  });
  ASSERT_TRUE(session.wait_for_report("starting"));
  session.type("\x1b[7;3Rk");
  ASSERT_TRUE(session.wait_for_report("Char:k"));
  ASSERT_TRUE(session.settle());
  EXPECT_EQ(session.model().at(2, 2), U'\u2554') << "the stale report taken for the answer";
  session.signal(SIGTERM);
  EXPECT_EQ(session.finish(), 0);
  EXPECT_EQ(session.reports(), (std::vector<std::string>{"starting", "Char:k", "Terminate 15"}));
}

// Terminals the screen cannot be drawn on are refused before anything is
// written or any mode changed.
class Refusal : public testing::TestWithParam<const char*> {};

TEST_P(Refusal, LeavesTheTerminalUntouched) {
  const std::string term = GetParam();
  Session session(25, 80, Answer::Narrow, "xterm-256color", [term](const Child& child) {
    if (term.empty()) {
      unsetenv("TERM");
    } else {
      setenv("TERM", term.c_str(), 1);
    }
    try {
      auto backend = tk::open_terminal();
      child.report("accepted");
    } catch (const tk::term::TerminalUnusable& refusal) {
      child.report(std::string("refused: ") + refusal.what());
    }
  });
  ASSERT_TRUE(session.wait_until([&] { return !session.reports().empty(); }));
  EXPECT_EQ(session.finish(), 0);
  EXPECT_EQ(session.reports()[0].rfind("refused: mokisaru: ", 0), 0u) << session.reports()[0];
  EXPECT_EQ(session.reports()[0].find('\x1b'), std::string::npos) << "TERM is shown, never sent";
  EXPECT_EQ(session.output(), "");
  EXPECT_TRUE(pty_test::same_modes(session.initial_modes(), session.modes()));
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, Refusal, testing::Values("dumb", "no-such-terminal", "", "\x1b[2J"), [](const auto& test) {
      const std::string name = test.param;
      return name == "dumb" ? "dumb" : name.empty() ? "unset" : name[0] == 27 ? "escape" : "unknown";
    });

// The size is the terminal's own: LINES and COLUMNS are nobody's business
// but the shell's.
TEST(Startup, TheSizeComesFromTheTerminalAlone) {
  Session session(25, 80, Answer::Narrow, "xterm-256color", [](const Child&) {
    setenv("LINES", "2000", 1);
    setenv("COLUMNS", "3000", 1);
    auto backend = tk::open_terminal();
    CellScreen s;
    s.put_text(0, 0, "HELLO", tk::kWhite, tk::kBlack, s.bounds());
    backend->present(s, std::nullopt);
    Child::mark();
  });
  ASSERT_TRUE(session.wait_for_marks(1));
  EXPECT_EQ(session.finish(), 0);
  EXPECT_EQ(session.model().mark_cells(0, 0, 0, 5), U"HELLO");
  EXPECT_LT(session.output().size(), 8000u);
}

// Standard input and output that are no terminal: the program still talks
// to the terminal it runs in.
TEST(Startup, WorksOnTheControllingTerminalWhateverStandardInputIs) {
  Session session(25, 80, Answer::Narrow, "xterm-256color", [](const Child& child) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    auto backend = tk::open_terminal();
    CellScreen s;
    s.put_text(0, 0, "HELLO", tk::kWhite, tk::kBlack, s.bounds());
    backend->present(s, std::nullopt);
    child.report("drawn");
    child.report(describe(backend->wait_any_key()));
  });
  ASSERT_TRUE(session.wait_for_report("drawn"));
  EXPECT_TRUE(session.wait_until([&] { return session.model().cells(0, 0, 5) == U"HELLO"; }));
  session.type("y");
  ASSERT_TRUE(session.wait_for_report("Char:y"));
  EXPECT_EQ(session.finish(), 0);
}

// --- giving the terminal back ----------------------------------------------

class GivingBack : public testing::TestWithParam<const char*> {};

TEST_P(GivingBack, RestoresModesAndTurnsTheMouseOff) {
  Session session(25, 80, Answer::Narrow, GetParam(), [](const Child& child) {
    auto backend = tk::open_terminal();
    CellScreen s;
    s.put_text(0, 0, "hello", tk::kWhite, tk::kBlack, s.bounds());
    backend->present(s, tk::CursorPosition{0, 5});
    backend->present(s, std::nullopt);
    Child::mark();
    backend.reset();
    child.report("closed");
  });
  ASSERT_TRUE(session.wait_for_report("closed"));
  EXPECT_EQ(session.finish(), 0);
  const std::string before = between_marks(session.output(), 0);
  const std::string after = between_marks(session.output(), 1);
  EXPECT_NE(before.find("1000h"), std::string::npos) << "mouse reporting was never on";
  EXPECT_NE(after.find("\x1b[?1000l"), std::string::npos);
  EXPECT_NE(after.find("\x1b[?25h"), std::string::npos);
  EXPECT_TRUE(session.model().cursor_visible());
  EXPECT_TRUE(pty_test::same_modes(session.initial_modes(), session.modes()));
}

INSTANTIATE_TEST_SUITE_P(Terminals, GivingBack, testing::Values("xterm-256color", "tmux-256color"),
                         [](const auto& test) { return std::string(test.param).substr(0, 4); });

TEST(GivingBack, AFatalSignalResetsTheTerminalAndStillKills) {
  Session session(25, 80, Answer::Narrow, "xterm-256color", pty_test::crash_after_a_frame);
  ASSERT_TRUE(session.wait_for_marks(1));
  const int status = session.finish();
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  const std::string after = between_marks(session.output(), 1);
  for (const char* reset :
       {"\x1b[?1000l", "\x1b[?1006l", "\x1b[?2004l", "\x1b[?25h", "\x1b[?1049l", "\x1b(B\x1b[m"}) {
    EXPECT_NE(after.find(reset), std::string::npos) << testing::PrintToString(std::string(reset));
  }
  EXPECT_TRUE(pty_test::same_modes(session.initial_modes(), session.modes()));
}

// A terminal without an alternate screen (the Linux console, GNU screen as
// Debian sets it up) keeps the picture once given back: at the end, and at
// a stop, the cursor is left at the start of a fresh, blank line below it,
// where the shell's prompt comes, not where the last change was written.
class NoAlternateScreen : public testing::Test {
 protected:
  static void SetUpTestSuite() {
    terminfo_ = std::make_unique<pty_test::CompiledTerminfo>(
        "mokisaru-noalt",
        "mokisaru-noalt|xterm without an alternate screen,\n\tsmcup@, rmcup@, use=xterm-256color,\n");
  }
  static void TearDownTestSuite() { terminfo_.reset(); }
  void SetUp() override {
    if (!terminfo_->made()) GTEST_SKIP() << "tic could not compile the entry";
  }
  static std::unique_ptr<pty_test::CompiledTerminfo> terminfo_;
};

std::unique_ptr<pty_test::CompiledTerminfo> NoAlternateScreen::terminfo_;

// The picture moved up a line, its last row above a blank one that holds
// the cursor, in the terminal's own colours.
void expect_fresh_line_below_the_picture(const vt::Model& model) {
  EXPECT_EQ(model.cursor_row(), 24);
  EXPECT_EQ(model.cursor_column(), 0);
  EXPECT_EQ(model.cells(24, 0, 80), std::u32string(80, U' '));
  EXPECT_EQ(model.cell(24, 0).bg, vt::kDefaultColour);
  EXPECT_EQ(model.cells(23, 0, 80), std::u32string(80, U'#'));
  EXPECT_EQ(model.cells(2, 71, 5), U"HELLO");
}

TEST_F(NoAlternateScreen, TheEndAndAStopLeaveTheCursorOnAFreshLineBelowThePicture) {
  const std::string folder = terminfo_->folder();
  Session session(25, 80, Answer::Narrow, "mokisaru-noalt", [folder](const Child& child) {
    setenv("TERMINFO", folder.c_str(), 1);
    auto backend = tk::open_terminal();
    CellScreen s;
    s.fill(s.bounds(), '#', tk::kLightCyan, tk::kRed);
    backend->present(s, std::nullopt);
    // The last change far from the bottom left.
    s.put_text(3, 71, "HELLO", tk::kWhite, tk::kBlack, s.bounds());
    backend->present(s, std::nullopt);
    Child::mark();
    report_events(*backend, child);
  });
  ASSERT_TRUE(session.wait_for_marks(1));
  ASSERT_TRUE(session.settle());
  const std::size_t before_stop = session.output().size();
  session.signal(SIGTSTP);
  // Given back (the mouse off), then taken again and repainted.
  ASSERT_TRUE(session.wait_until([&] {
    const std::size_t off = session.output().find("\x1b[?1000l", before_stop);
    return off != std::string::npos && session.output().find("\x1b[?1000h", off) != std::string::npos;
  }));
  vt::Model at_the_stop(25, 80, false);
  at_the_stop.feed(session.output().substr(0, session.output().find("\x1b[?1000h", before_stop)));
  {
    SCOPED_TRACE("at the stop");
    expect_fresh_line_below_the_picture(at_the_stop);
  }
  ASSERT_TRUE(session.settle());
  session.signal(SIGTERM);
  EXPECT_EQ(session.finish(), 0);
  SCOPED_TRACE("at the end");
  expect_fresh_line_below_the_picture(session.model());
}

// --- signals ---------------------------------------------------------------

// Every signal that would end the program gives the terminal back first: a
// fault at once, any other through the event loop, which ends the program
// by that signal.
struct SignalCase {
  int signal;
  bool fault;
};

void PrintTo(const SignalCase& c, std::ostream* os) { *os << strsignal(c.signal); }

class EndingSignals : public testing::TestWithParam<SignalCase> {};

TEST_P(EndingSignals, GiveTheTerminalBack) {
  const SignalCase param = GetParam();
  Session session(25, 80, Answer::Narrow, "xterm-256color", [](const Child& child) {
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    auto backend = tk::open_terminal();
    backend->present(CellScreen{}, tk::CursorPosition{1, 1});
    Child::mark();
    child.report(describe(backend->wait_event()));
    backend.reset();
    child.report("given back");
  });
  ASSERT_TRUE(session.wait_for_marks(1));
  session.signal(param.signal);
  const int status = session.finish();
  const std::string after = between_marks(session.output(), 1);
  if (param.fault) {
    ASSERT_TRUE(WIFSIGNALED(status));
    EXPECT_EQ(WTERMSIG(status), param.signal);
  } else {
    EXPECT_EQ(session.reports(),
              (std::vector<std::string>{"Terminate " + std::to_string(param.signal), "given back"}));
  }
  for (const char* reset : {"\x1b[?1000l", "\x1b[?1006l", "\x1b[?2004l", "\x1b[?25h", "\x1b[?1049l"}) {
    EXPECT_NE(after.find(reset), std::string::npos) << testing::PrintToString(std::string(reset));
  }
  EXPECT_TRUE(pty_test::same_modes(session.initial_modes(), session.modes()));
}

INSTANTIATE_TEST_SUITE_P(
    Signals, EndingSignals,
    testing::Values(SignalCase{SIGTERM, false}, SignalCase{SIGHUP, false}, SignalCase{SIGQUIT, false},
                    SignalCase{SIGPIPE, false}, SignalCase{SIGUSR1, false}, SignalCase{SIGUSR2, false},
                    SignalCase{SIGALRM, false}, SignalCase{SIGXCPU, false}, SignalCase{SIGVTALRM, false},
                    SignalCase{SIGPROF, false}, SignalCase{SIGPWR, false}, SignalCase{SIGRTMIN + 3, false},
                    // The two below SIGRTMIN that glibc keeps for itself.
                    SignalCase{32, false}, SignalCase{33, false}, SignalCase{SIGSEGV, true},
                    SignalCase{SIGABRT, true}, SignalCase{SIGTRAP, true}, SignalCase{SIGSYS, true}),
    [](const auto& test) {
      const char* name = sigabbrev_np(test.param.signal);
      return name ? std::string(name) : "signal_" + std::to_string(test.param.signal);
    });

// A job-control stop gives the terminal back before the process stops, and
// takes it again, repainted whole, when it goes on. (Here the process is
// alone in its session, so the stop itself is not carried out.)
TEST(Suspending, GivesTheTerminalBackAndRepaintsOnContinuing) {
  Session session(25, 80, Answer::Narrow, "xterm-256color", paint_then_report);
  ASSERT_TRUE(session.wait_for_marks(1));
  const std::size_t before = session.output().size();
  session.signal(SIGTSTP);
  const auto around = [&] { return session.output().substr(before); };
  ASSERT_TRUE(session.wait_until([&] {
    const std::size_t back = around().find("\x1b[?1049h");
    return back != std::string::npos && around().find("#\x1b[79b", back) != std::string::npos;
  }));
  const std::size_t left = around().find("\x1b[?1049l"), back = around().find("\x1b[?1049h");
  ASSERT_NE(left, std::string::npos);
  EXPECT_LT(left, back);
  EXPECT_LT(around().find("\x1b[?1000l"), back) << "the mouse goes off before the stop";
  session.signal(SIGTERM);
  EXPECT_EQ(session.finish(), 0);
  EXPECT_TRUE(session.model().unknown().empty()) << session.model().unknown().front();
}

// A terminal that takes no more output cannot hold a signal back: the
// program is told at once, and gives up on the output.
TEST(BlockedOutput, ASignalStillEndsTheProgramPromptly) {
  Session session(25, 80, Answer::Narrow, "xterm-256color", [](const Child& child) {
    auto backend = tk::open_terminal();
    CellScreen s;
    child.report("drawing");
    for (int i = 0; i < 400; ++i) {
      s.fill(s.bounds(), i % 2 == 0 ? 'x' : 'y', i % 16, (i + 5) % 16);
      backend->present(s, std::nullopt);
    }
    child.report(describe(backend->wait_event()));
    backend.reset();
    child.report("given back");
  });
  ASSERT_TRUE(session.wait_for_report("drawing"));
  session.stop_reading();
  usleep(300 * 1000);
  session.signal(SIGTERM);
  EXPECT_TRUE(session.wait_until([&] { return session.reports().size() >= 3; }, 2000));
  EXPECT_EQ(session.reports(), (std::vector<std::string>{"drawing", "Terminate 15", "given back"}));
  EXPECT_TRUE(pty_test::same_modes(session.initial_modes(), session.modes()));
}

// --- input -----------------------------------------------------------------

struct MouseEncoding {
  const char* term;
  std::string (*report)(int button, bool press, int x, int y);  // 1-based terminal cell
};

std::string sgr_report(int button, bool press, int x, int y) {
  return "\x1b[<" + std::to_string(button) + ";" + std::to_string(x) + ";" + std::to_string(y) +
         (press ? "M" : "m");
}

std::string x10_report(int button, bool press, int x, int y) {
  return std::string("\x1b[M") + static_cast<char>(32 + (press ? button : 3)) + static_cast<char>(32 + x) +
         static_cast<char>(32 + y);
}

void PrintTo(const MouseEncoding& e, std::ostream* os) { *os << e.term; }

class Input : public testing::TestWithParam<MouseEncoding> {};

TEST_P(Input, KeysMouseAndSignalsBecomeEvents) {
  Session session(30, 100, Answer::Narrow, GetParam().term, [](const Child& child) {
    auto backend = tk::open_terminal();
    backend->present(CellScreen{}, std::nullopt);
    Child::mark();
    report_events(*backend, child);
  });
  ASSERT_TRUE(session.wait_for_marks(1));
  const auto mouse = GetParam().report;
  // A click at screen cell (3, 10), then a right click in the margin, each
  // press arriving together with its release.
  session.type(mouse(0, true, kLeft + 10 + 1, kTop + 3 + 1) + mouse(0, false, kLeft + 10 + 1, kTop + 3 + 1) +
               mouse(2, true, 1, 1) + mouse(2, false, 1, 1) +
               "\x1bOA"
               "\x1bx"
               "\x1b[99~"
               "\xe3\x81\x82"
               "\x03"
               "\x1b[3~");
  ASSERT_TRUE(session.wait_until([&] { return session.reports().size() >= 9; }));
  session.signal(SIGINT);
  ASSERT_TRUE(session.wait_until([&] { return session.reports().size() >= 10; }));
  session.signal(SIGTERM);
  ASSERT_TRUE(session.wait_until([&] { return session.reports().size() >= 11; }));
  EXPECT_EQ(session.finish(), 0);
  const std::vector<std::string> expected = {
      "press 1 3 10", "release 1 3 10", "press 3 -2 -10", "release 3 -2 -10", "Up", "Alt:x", "Char:あ",
      "Break",        "Delete",         "Break",          "Terminate 15"};
  EXPECT_EQ(session.reports(), expected);
}

INSTANTIATE_TEST_SUITE_P(Encodings, Input,
                         testing::Values(MouseEncoding{"xterm-256color", sgr_report},
                                         MouseEncoding{"tmux-256color", x10_report}),
                         [](const auto& test) { return std::string(test.param.term).substr(0, 4); });

TEST(Input, WaitAnyKeyIgnoresTheMouse) {
  Session session(25, 80, Answer::Narrow, "xterm-256color", [](const Child& child) {
    auto backend = tk::open_terminal();
    backend->present(CellScreen{}, std::nullopt);
    Child::mark();
    backend->wait_any_key();
    child.report("answered");
    report_events(*backend, child);
  });
  ASSERT_TRUE(session.wait_for_marks(1));
  session.type(sgr_report(0, true, 5, 5) + sgr_report(0, false, 5, 5) + "k");
  ASSERT_TRUE(session.wait_for_report("answered"));
  session.type("z");
  ASSERT_TRUE(session.wait_until([&] { return session.reports().size() >= 2; }));
  session.signal(SIGTERM);
  EXPECT_EQ(session.finish(), 0);
  EXPECT_EQ(session.reports()[1], "Char:z");
}

// A reply's terminator cut after its Escape, the rest coming later than
// an Escape key's wait: still one reply, no key.
TEST(Input, AReplyCutInItsTerminatorTypesNothing) {
  Session session(25, 80, Answer::Narrow, "xterm-256color", [](const Child& child) {
    auto backend = tk::open_terminal();
    backend->present(CellScreen{}, std::nullopt);
    Child::mark();
    report_events(*backend, child);
  });
  ASSERT_TRUE(session.wait_for_marks(1));
  session.type("\x1b]11;rgb:0000/0000/0000\x1b");
  ASSERT_TRUE(session.settle(80));
  session.type("\\k");
  ASSERT_TRUE(session.wait_for_report("Char:k"));
  session.signal(SIGTERM);
  EXPECT_EQ(session.finish(), 0);
  EXPECT_EQ(session.reports(), (std::vector<std::string>{"Char:k", "Terminate 15"}));
}

// --- window size -----------------------------------------------------------

TEST(WindowSize, TooSmallAsksForMoreAndGoesOnWhenResized) {
  Session session(20, 60, Answer::Narrow, "xterm-256color", [](const Child& child) {
    auto backend = tk::open_terminal();
    CellScreen s;
    s.fill(s.bounds(), '#', tk::kLightCyan, tk::kRed);
    s.put_text(0, 0, "HELLO", tk::kWhite, tk::kBlack, s.bounds());
    backend->present(s, std::nullopt);
    Child::mark();
    report_events(*backend, child);
  });
  const auto shows = [&](const std::string& text) {
    return session.model().text().find(text) != std::string::npos;
  };
  ASSERT_TRUE(session.wait_for_marks(1));
  EXPECT_TRUE(shows("Please make the window"));
  EXPECT_TRUE(shows(utf8(u8"ひろげてください")));
  EXPECT_FALSE(shows("HELLO"));

  // Keys meet nothing the user can see; Ctrl+C still counts.
  session.type("q\x03");
  ASSERT_TRUE(session.wait_for_report("Break"));

  session.resize(30, 100);
  ASSERT_TRUE(session.wait_until([&] { return shows("HELLO"); }));
  EXPECT_EQ(session.model().at(kTop, kLeft), U'H');
  session.resize(24, 80);
  ASSERT_TRUE(session.wait_until([&] { return shows("Please make the window"); }));
  session.resize(25, 80);
  ASSERT_TRUE(session.wait_until([&] { return shows("HELLO"); }));
  EXPECT_EQ(session.model().at(0, 0), U'H');

  // A resize that ends at the size it started from still repaints
  // everything.
  session.resize(30, 100);
  session.resize(25, 80);
  ASSERT_TRUE(session.wait_until([&] { return shows("HELLO") && session.model().at(24, 79) == U'#'; }));

  session.signal(SIGTERM);
  EXPECT_EQ(session.finish(), 0);
  EXPECT_EQ(session.reports(), (std::vector<std::string>{"Break", "Terminate 15"}));
  EXPECT_TRUE(session.model().unknown().empty()) << session.model().unknown().front();
}

// A new terminal taking over the program's (a page reconnecting to a drill
// kept running) knows none of its modes: a SIGWINCH at the same size sends
// them again, each one, before the whole screen.
TEST(WindowSize, ASizeSignalSendsTheModesAgainBeforeTheRepaint) {
  Session session(25, 80, Answer::Narrow, "xterm-256color", paint_then_report);
  ASSERT_TRUE(session.wait_for_marks(1));
  ASSERT_TRUE(session.settle());
  const std::size_t before = session.output().size();
  session.signal(SIGWINCH);
  const auto after = [&] { return session.output().substr(before); };
  ASSERT_TRUE(session.wait_until([&] { return after().find("#\x1b[79b") != std::string::npos; }));
  const std::size_t repaint = after().find('#');
  for (const char* mode : {"\x1b[?1049h", "\x1b[?25l", "\x1b[?1000h", "\x1b[?1006h", "\x1b[?2004h"}) {
    const std::size_t at = after().find(mode);
    EXPECT_NE(at, std::string::npos) << (mode + 1);  // without its ESC
    EXPECT_LT(at, repaint) << (mode + 1);            // without its ESC
  }
  session.signal(SIGTERM);
  EXPECT_EQ(session.finish(), 0);
}

}  // namespace
