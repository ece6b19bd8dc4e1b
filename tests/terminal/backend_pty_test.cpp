// The backend on a pseudo-terminal, with a screen model standing in for the
// terminal: what it draws, how it reads keys and the mouse, resizing, and
// how it gives the terminal back.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <optional>

#include "pty_session.h"
#include "toolkit/cell_screen.h"
#include "toolkit/terminal/terminal.h"

namespace {

using pty_test::Answer;
using pty_test::Child;
using pty_test::Session;
using tk::CellScreen;
using vt::kContinuation;

constexpr char kMarker[] = "\x1bPmark\x1b\\";

std::string utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// The output between the n-th marker and the next (n = 0: before the first).
std::string between_marks(const std::string& output, int n) {
  std::size_t begin = 0;
  for (int i = 0; i < n; ++i) begin = output.find(kMarker, begin) + sizeof kMarker - 1;
  const std::size_t end = output.find(kMarker, begin);
  return output.substr(begin, end == std::string::npos ? std::string::npos : end - begin);
}

std::string describe(const tk::Event& e) {
  using Type = tk::Event::Type;
  char text[64];
  switch (e.type) {
    case Type::MousePress:
    case Type::MouseRelease:
      std::snprintf(text, sizeof text, "%s %d %d %d", e.type == Type::MousePress ? "press" : "release",
                    e.button, e.row, e.col);
      return text;
    case Type::Break: return "break";
    case Type::Terminate: return "terminate " + std::to_string(e.signal);
    case Type::MouseWheel: return "wheel " + std::to_string(e.wheel);
    case Type::Paste: return "paste " + e.text;
    case Type::Key: break;
  }
  static const char* const kNames[] = {"None", "Char", "Enter", "Escape", "Tab", "BackTab", "Up", "Down",
                                       "Left", "Right", "Home", "End", "PageUp", "PageDown",
                                       "Backspace", "Delete", "F10", "Alt"};
  std::string out = std::string("key ") + kNames[static_cast<int>(e.key)];
  if (!e.text.empty()) out += ' ';
  for (unsigned char c : e.text) {
    std::snprintf(text, sizeof text, "%02x", c);
    out += text;
  }
  return out;
}

// Reports every event until a Terminate.
void report_events(tk::Backend& backend, const Child& child) {
  for (;;) {
    const tk::Event e = backend.wait_event();
    child.report(describe(e));
    if (e.type == tk::Event::Type::Terminate) return;
  }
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

  const std::string after_probe = session.output().substr(session.output().find("\x1b[6n"));
  const bool box_drawing = after_probe.find("\xe2\x94") != std::string::npos ||
                           after_probe.find("\xe2\x95") != std::string::npos ||
                           after_probe.find("\x1b(0") != std::string::npos;
  EXPECT_EQ(box_drawing, param.answer != Answer::Wide);
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, Drawing,
    testing::Values(
        DrawCase{Answer::Narrow,
                 {U"A○ B", U"a○ b", U"a※ b"},
                 U"┌────┐",
                 U"╔════╗"},
        DrawCase{Answer::Silent,
                 {U"A○ B", U"a○ b", U"a※ b"},
                 U"┌────┐",
                 U"╔════╗"},
        DrawCase{Answer::Wide,
                 {std::u32string{U'A', U'○', kContinuation, U'B'}, std::u32string{U'a', U'○', kContinuation, U'b'},
                  std::u32string{U'a', U'※', kContinuation, U'b'}},
                 U"+----+",
                 U"#====#"}),
    [](const testing::TestParamInfo<DrawCase>& test) {
      return test.param.answer == Answer::Wide     ? "Wide"
             : test.param.answer == Answer::Narrow ? "Narrow"
                                                   : "Silent";
    });

TEST(Startup, DoesNotWaitLongForATerminalThatDoesNotAnswer) {
  Session session(25, 80, Answer::Silent, "xterm-256color", [](const Child&) {
    auto backend = tk::open_terminal();
    Child::mark();
  });
  ASSERT_TRUE(session.wait_for_marks(1));
  EXPECT_LT(session.first_mark_ms(), 1000);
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
  Session session(25, 80, Answer::Narrow, "xterm-256color", [](const Child&) {
    const rlimit no_core{0, 0};
    setrlimit(RLIMIT_CORE, &no_core);
    auto backend = tk::open_terminal();
    backend->present(CellScreen{}, std::nullopt);
    Child::mark();
    raise(SIGSEGV);
  });
  ASSERT_TRUE(session.wait_for_marks(1));
  const int status = session.finish();
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGSEGV);
  const std::string after = between_marks(session.output(), 1);
  for (const char* reset : {"\x1b[?1000l", "\x1b[?1006l", "\x1b[?25h", "\x1b[?1049l", "\x1b[0m"}) {
    EXPECT_NE(after.find(reset), std::string::npos) << testing::PrintToString(std::string(reset));
  }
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
               "\x1bOA" "\x1bx" "\x1b[99~" "\xe3\x81\x82" "\x03" "\x1b[3~");
  ASSERT_TRUE(session.wait_until([&] { return session.reports().size() >= 9; }));
  session.signal(SIGINT);
  ASSERT_TRUE(session.wait_until([&] { return session.reports().size() >= 10; }));
  session.signal(SIGTERM);
  ASSERT_TRUE(session.wait_until([&] { return session.reports().size() >= 11; }));
  EXPECT_EQ(session.finish(), 0);
  const std::vector<std::string> expected = {
      "press 1 3 10", "release 1 3 10", "press 3 -2 -10", "release 3 -2 -10",
      "key Up",       "key Alt 78",     "key Char 82a0",  "break",
      "key Delete",   "break",          "terminate 15"};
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
  EXPECT_EQ(session.reports()[1], "key Char 7a");
}

TEST(Input, WaitAnyKeyReturnsAtOnceWithoutATerminalToTypeOn) {
  Session session(25, 80, Answer::Silent, "xterm-256color", [](const Child& child) {
    const int null = open("/dev/null", O_RDONLY);
    dup2(null, STDIN_FILENO);
    auto backend = tk::open_terminal();
    backend->wait_any_key();
    child.report("returned");
  });
  EXPECT_TRUE(session.wait_for_report("returned"));
  EXPECT_EQ(session.finish(), 0);
}

// --- window size -----------------------------------------------------------

TEST(WindowSize, TooSmallAsksForMoreAndGoesOnWhenResized) {
  Session session(20, 60, Answer::Narrow, "xterm-256color", [](const Child& child) {
    auto backend = tk::open_terminal();
    CellScreen s;
    s.put_text(0, 0, "HELLO", tk::kWhite, tk::kBlack, s.bounds());
    backend->present(s, std::nullopt);
    Child::mark();
    report_events(*backend, child);
  });
  const auto shows = [&](const std::string& text) { return session.model().text().find(text) != std::string::npos; };
  ASSERT_TRUE(session.wait_for_marks(1));
  EXPECT_TRUE(shows("Please make the window"));
  EXPECT_TRUE(shows(utf8(u8"ひろげてください")));
  EXPECT_FALSE(shows("HELLO"));

  // Keys meet nothing the user can see; Ctrl+C still counts.
  session.type("q\x03");
  ASSERT_TRUE(session.wait_for_report("break"));

  session.resize(30, 100);
  ASSERT_TRUE(session.wait_until([&] { return shows("HELLO"); }));
  EXPECT_EQ(session.model().at(kTop, kLeft), U'H');
  session.resize(24, 80);
  ASSERT_TRUE(session.wait_until([&] { return shows("Please make the window"); }));
  session.resize(25, 80);
  ASSERT_TRUE(session.wait_until([&] { return shows("HELLO"); }));
  EXPECT_EQ(session.model().at(0, 0), U'H');

  session.signal(SIGTERM);
  EXPECT_EQ(session.finish(), 0);
  EXPECT_EQ(session.reports(), (std::vector<std::string>{"break", "terminate 15"}));
  EXPECT_TRUE(session.model().unknown().empty()) << session.model().unknown().front();
}

}  // namespace
