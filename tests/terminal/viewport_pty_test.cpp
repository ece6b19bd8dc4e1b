// SPDX-License-Identifier: MIT
// The program itself on terminals smaller than its 80x25 screen: down to
// 73x22, the least that holds its windows, every window and menu is whole
// and where it stands against the others, and clicks land on the cell
// shown; a row or a column fewer gets the message naming that size. The
// break message, once the windows are gone, needs only its own lines.

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <string>
#include <vector>

#include "pty_session.h"
#include "utf8.h"

namespace {

using pty_test::Answer;
using pty_test::Child;
using pty_test::run_program;
using pty_test::Session;
using term_test::utf8;

bool shows(const Session& session, const std::string& text) {
  return session.model().text().find(text) != std::string::npos;
}

// Keys of xterm: F10 opens the menu bar.
constexpr char kF10[] = "\x1b[21~", kDown[] = "\x1b[B", kLeft[] = "\x1b[D", kRight[] = "\x1b[C";

// The windows' area on the 80x25 screen: rows 1-22, columns 3-75.
constexpr int kAreaTop = 1, kAreaLeft = 3, kAreaRows = 22, kAreaColumns = 73;

struct SmallerSize {
  int rows, columns;
  int top, left;  // where the screen's top left cell stands on the terminal
};
constexpr SmallerSize kSmallerSizes[] = {{24, 80, 0, 0}, {23, 80, -1, 0}, {22, 73, -1, -3}};

void PrintTo(const SmallerSize& size, std::ostream* os) { *os << size.columns << "x" << size.rows; }

struct Scene {
  const char* name;
  std::string keys;
  std::string shows;  // a text of the scene
};

void PrintTo(const Scene& scene, std::ostream* os) { *os << scene.name; }

class SmallerTerminal : public testing::TestWithParam<Scene> {};

// Each scene set up on 80x25, then the terminal made smaller: the windows'
// area shows exactly as it did, cell for cell, colours too.
TEST_P(SmallerTerminal, TheWindowsAreaShowsWholeAtEverySizeThatHoldsIt) {
  const Scene& scene = GetParam();
  Session session(25, 80, Answer::Narrow, "xterm-256color", run_program);
  ASSERT_TRUE(session.wait_until([&] { return shows(session, utf8(u8"ぬぺろの")); }));
  session.type(scene.keys);
  ASSERT_TRUE(session.wait_until([&] { return shows(session, scene.shows); }));
  ASSERT_TRUE(session.settle());
  std::vector<vt::Cell> whole;
  for (int row = 0; row < 25; ++row) {
    for (int col = 0; col < 80; ++col) whole.push_back(session.model().cell(row, col));
  }
  for (const SmallerSize& size : kSmallerSizes) {
    SCOPED_TRACE(std::to_string(size.columns) + "x" + std::to_string(size.rows));
    session.resize(size.rows, size.columns);
    ASSERT_TRUE(session.wait_until([&] { return shows(session, scene.shows); }));
    ASSERT_TRUE(session.settle());
    for (int row = kAreaTop; row < kAreaTop + kAreaRows; ++row) {
      for (int col = kAreaLeft; col < kAreaLeft + kAreaColumns; ++col) {
        ASSERT_EQ(session.model().cell(size.top + row, size.left + col),
                  whole[static_cast<std::size_t>(row * 80 + col)])
            << "screen cell " << row << "," << col << "\n"
            << session.model().text();
      }
    }
  }
  for (const auto& [rows, columns] : {std::pair{22, 72}, std::pair{21, 73}}) {
    session.resize(rows, columns);
    ASSERT_TRUE(session.wait_until([&] { return shows(session, "at least 73x22"); }))
        << columns << "x" << rows << "\n"
        << session.model().text();
    EXPECT_TRUE(shows(session, utf8(u8"ウィンドウを 73x22 いじょうに")));
  }
  session.signal(SIGTERM);
  session.finish();
  EXPECT_TRUE(session.model().unknown().empty()) << session.model().unknown().front();
}

INSTANTIATE_TEST_SUITE_P(
    Scenes, SmallerTerminal,
    testing::Values(
        Scene{"main_window", "", utf8(u8"おわり")},
        Scene{"menu_of_the_first_title", std::string(kF10) + kDown, utf8(u8"プログラムについて")},
        Scene{"menu_of_the_last_title", std::string(kF10) + kLeft + kDown, utf8(u8"１０までのこんごう")},
        Scene{"about", std::string(kF10) + kDown + "\r", utf8(u8"ぽろみ")},
        Scene{"how_to_use", std::string(kF10) + kDown + kDown + "\r", utf8(u8"もんだいを　えらぼう")},
        Scene{"a_problem", std::string(kF10) + kRight + kDown + "\r\r", utf8(u8"＋")}),
    [](const auto& test) { return std::string(test.param.name); });

// Ctrl+C on a terminal too small for the windows: the break message needs
// only its own lines, and shows wherever they fit; a terminal smaller still
// asks for the room they need. Either way the next key ends the program,
// as at every size.
struct BreakCase {
  int rows, columns;
  std::vector<std::string> shown;
};

void PrintTo(const BreakCase& c, std::ostream* os) { *os << c.columns << "x" << c.rows; }

class BreakOnASmallTerminal : public testing::TestWithParam<BreakCase> {};

TEST_P(BreakOnASmallTerminal, ShowsWhatFitsAndTheNextKeyEndsTheProgram) {
  const BreakCase& size = GetParam();
  Session session(size.rows, size.columns, Answer::Narrow, "xterm-256color", run_program);
  ASSERT_TRUE(session.settle());
  session.type("\x03");
  ASSERT_TRUE(session.wait_until([&] { return shows(session, size.shown.front()); }))
      << session.model().text();
  for (const std::string& text : size.shown) EXPECT_TRUE(shows(session, text)) << text;
  session.type("q");
  const int status = session.finish();
  ASSERT_TRUE(WIFEXITED(status)) << status;
  EXPECT_EQ(WEXITSTATUS(status), 0);
}

INSTANTIATE_TEST_SUITE_P(Sizes, BreakOnASmallTerminal,
                         testing::Values(BreakCase{20, 60, {"*Break*", utf8(u8"何かキーを押してください")}},
                                         BreakCase{2, 24, {"*Break*", utf8(u8"何かキーを押してください")}},
                                         BreakCase{10, 20, {"at least 24x2"}}),
                         [](const auto& test) {
                           return std::to_string(test.param.columns) + "x" + std::to_string(test.param.rows);
                         });

// --- clicks ----------------------------------------------------------------

// The problem label's text row, and the tiles' middles, on the 80x25 screen.
constexpr int kProblemRow = 3, kProblemLeft = 11, kProblemWidth = 13;
struct Cell {
  int row, col;
};
Cell tile_middle(int n) {
  if (n == 10) return {13, 35};
  return {4 + (n - 1) / 3 * 3, 29 + (n - 1) % 3 * 6};
}

// The sum the label shows, full-width: "１＋２".
int shown_sum(const std::u32string& label) {
  int sum = 0, number = 0;
  for (const char32_t c : label) {
    if (c >= U'０' && c <= U'９') number = number * 10 + static_cast<int>(c - U'０');
    if (c == U'＋') sum += std::exchange(number, 0);
  }
  return sum + number;
}

std::string click_at(int y, int x) {
  const std::string at = std::to_string(x + 1) + ";" + std::to_string(y + 1);
  return "\x1b[<0;" + at + "M\x1b[<0;" + at + "m";
}

class ClicksOnASmallerTerminal : public testing::TestWithParam<SmallerSize> {};

// Started at the size: a round's first problem, answered with a click on
// the tile as the terminal shows it.
TEST_P(ClicksOnASmallerTerminal, AClickOnATileAnswersThatTile) {
  const SmallerSize size = GetParam();
  Session session(size.rows, size.columns, Answer::Narrow, "xterm-256color", run_program);
  ASSERT_TRUE(session.wait_until([&] { return shows(session, utf8(u8"ぬぺろの")); }));
  session.type(std::string(kF10) + kRight + kDown + "\r\r");
  ASSERT_TRUE(session.wait_until([&] { return shows(session, utf8(u8"＋")); }));
  ASSERT_TRUE(session.settle());
  const int answer =
      shown_sum(session.model().cells(size.top + kProblemRow, size.left + kProblemLeft, kProblemWidth));
  ASSERT_GE(answer, 2) << session.model().text();
  const Cell tile = tile_middle(answer);
  session.type(click_at(size.top + tile.row, size.left + tile.col));
  EXPECT_TRUE(session.wait_until([&] { return shows(session, utf8(u8"ヨロシイ")); }))
      << session.model().text();
  session.signal(SIGTERM);
  session.finish();
}

INSTANTIATE_TEST_SUITE_P(Sizes, ClicksOnASmallerTerminal, testing::ValuesIn(kSmallerSizes),
                         [](const auto& test) {
                           return std::to_string(test.param.columns) + "x" + std::to_string(test.param.rows);
                         });

}  // namespace
