// SPDX-License-Identifier: MIT
// The colour question on a terminal whose description counts eight colours
// (TERM=xterm): the first frame goes out at once in eight colours, and what
// the terminal answers, whenever it does, only repaints it, in the
// 256-colour set where the answer proves the terminal shows it.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/ioctl.h>

#include <string>
#include <vector>

#include "pty_session.h"
#include "toolkit/cell_screen.h"
#include "toolkit/terminal/terminal.h"

namespace {

using pty_test::Answer;
using pty_test::Child;
using pty_test::Session;

constexpr char kQuestion[] = "\x1b]4;130;?";
// Brown text: colour 3 (ANSI yellow) in eight colours, entry 130 in 256.
constexpr int kEightColourBrown = 3, kPaletteBrown = 130;

// One brown cell on black (kept yellow in eight colours, as readable as
// designed), then every key as it comes.
void draw_brown_and_report_keys(const Child& child) {
  auto backend = tk::open_terminal();
  tk::CellScreen screen;
  screen.fill({0, 0, 1, 1}, 'B', tk::kBrown, tk::kBlack);
  backend->present(screen, std::nullopt);
  Child::mark();
  for (;;) {
    const tk::Event e = backend->wait_event();
    if (e.type == tk::Event::Type::Terminate) return;
    if (e.type == tk::Event::Type::Key) child.report("key " + e.text);
  }
}

bool asked(const Session& session) { return session.output().find(kQuestion) != std::string::npos; }

int brown(const Session& session) { return session.model().cell(0, 0).fg; }

struct Terminal {
  const char* name;
  const char* answer;  // all the terminal answers to the question
  int brown;           // the brown cell's colour after it
};

void PrintTo(const Terminal& t, std::ostream* os) { *os << t.name; }

class AnsweringTerminal : public testing::TestWithParam<Terminal> {};

// As measured: the palette answer proves the 256 colours; tmux answers for
// itself and maps the 256-colour set on its own terminal; GNU screen tells
// nothing of what lies outside it, and neither does a terminal that answers
// only the primary attributes.
TEST_P(AnsweringTerminal, TheAnswerRepaintsInTheColoursItProves) {
  const Terminal& terminal = GetParam();
  Session session(25, 80, Answer::Narrow, "xterm", draw_brown_and_report_keys);
  ASSERT_TRUE(session.wait_for_marks(1));
  ASSERT_TRUE(asked(session));
  EXPECT_EQ(brown(session), kEightColourBrown) << "the first frame in the described colours";
  session.type(std::string("a") + terminal.answer + "b");
  ASSERT_TRUE(session.wait_until([&] { return session.reports().size() >= 2; }));
  ASSERT_TRUE(session.settle());
  EXPECT_EQ(brown(session), terminal.brown);
  EXPECT_EQ(session.reports(), (std::vector<std::string>{"key a", "key b"})) << "keys around it kept";
  session.signal(SIGTERM);
  EXPECT_EQ(session.finish(), 0);
}

INSTANTIATE_TEST_SUITE_P(
    Terminals, AnsweringTerminal,
    testing::Values(
        Terminal{"xterm",
                 "\x1b]4;130;rgb:afaf/5f5f/0000\x07\x1b[>41;379;0c\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c",
                 kPaletteBrown},
        Terminal{"mlterm",
                 "\x1b]4;130;rgb:afaf/5f5f/0000\x1b\\\x1b[>24;279;0c\x1b[?63;1;2;3;4;6;7;15;18;22;29c",
                 kPaletteBrown},
        Terminal{"st", "\x1b]4;130;rgb:afaf/5f5f/0000\x07\x1b[?6c", kPaletteBrown},
        Terminal{"tmux", "\x1b[>84;0;0c\x1b[?1;2c", kPaletteBrown},
        Terminal{"screen", "\x1b[>83;40900;0c\x1b[?1;2c", kEightColourBrown},
        Terminal{"attributes_only", "\x1b[?1;2c", kEightColourBrown}),
    [](const auto& test) { return std::string(test.param.name); });

// A terminal that has not answered by the time the child types.
class SlowOrSilentTerminal : public testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(session.wait_for_marks(1));
    session.type("a");
    ASSERT_TRUE(session.wait_for_report("key a"));
    EXPECT_EQ(brown(session), kEightColourBrown);
  }
  Session session{25, 80, Answer::Narrow, "xterm", draw_brown_and_report_keys};
};

// An answer that comes after the child's typing, or twice, changes the
// colours and nothing else.
TEST_F(SlowOrSilentTerminal, ALateOrRepeatedAnswerOnlyRepaints) {
  const std::string answer = "\x1b]4;130;rgb:afaf/5f5f/0000\x07\x1b[?64;1c";
  session.type(answer + answer + "b");
  ASSERT_TRUE(session.wait_for_report("key b"));
  ASSERT_TRUE(session.settle());
  EXPECT_EQ(brown(session), kPaletteBrown);
  EXPECT_EQ(session.reports(), (std::vector<std::string>{"key a", "key b"}));
  session.signal(SIGTERM);
  EXPECT_EQ(session.finish(), 0);
}

// A terminal that answers nothing keeps the eight colours; nothing waits for
// it, and the end waits for it no more than a moment.
TEST_F(SlowOrSilentTerminal, NoAnswerKeepsEightColoursAndHoldsNothingUp) {
  ASSERT_TRUE(session.settle());
  EXPECT_EQ(brown(session), kEightColourBrown);
  const long long asked_to_end = pty_test::now_ms();
  session.signal(SIGTERM);
  EXPECT_EQ(session.finish(), 0);
  EXPECT_LT(pty_test::now_ms() - asked_to_end, 100 + 400) << "the wait for the answer, and a busy machine";
}

// The answer that comes while the program ends is taken by the program,
// not left for the shell to read as typing.
TEST(AnswerAtTheEnd, IsTakenByTheProgramNotLeftForTheShell) {
  Session session(25, 80, Answer::Narrow, "xterm", draw_brown_and_report_keys);
  ASSERT_TRUE(session.wait_for_marks(1));
  session.signal(SIGTERM);
  session.type("\x1b]4;130;rgb:afaf/5f5f/0000\x07\x1b[?64;1c");
  EXPECT_EQ(session.finish(), 0);
  int unread = -1;
  ASSERT_EQ(ioctl(session.terminal_fd(), FIONREAD, &unread), 0);
  EXPECT_EQ(unread, 0);
}

}  // namespace
