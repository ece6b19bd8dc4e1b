// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "core/bank.h"
#include "drill_session.h"

namespace drill {
namespace {

using testing::DrillSession;

// Drives the main window of a simulated drill through menu choices and clicks, then checks both
// the drawn screen and the program's state. The tests follow one path: the window as first drawn,
// a menu choice that seeds the generator, fills the problem slots and opens the drill window on
// top, and the return to the main window. Each `DrillSession` is a fresh program with its own
// clock and random source, so nothing carries from one session to the next. Rows are cut by bytes,
// which match screen columns because a full-width character takes two of each.
std::string columns(const std::string& row, int left, int width) {
  return row.substr(static_cast<std::size_t>(left), static_cast<std::size_t>(width));
}

TEST(MainWindow, CentredWithItsMenuBarAndEndButtonOnTheHashDesktop) {
  DrillSession drill;
  tk::Window& rekto = drill.app.window("Rekto");
  // With its frame the window is 20 rows by 62 columns, so centring it on the 25 by 80 screen
  // gives top (25 - 20) / 2 = 2, rounded down, and left (80 - 62) / 2 = 9.
  EXPECT_EQ(rekto.top(), 2);
  EXPECT_EQ(rekto.left(), 9);
  EXPECT_NE(drill.row(2).find("ぬぺろの　もきさる"), std::string::npos);
  // Rows 3-21, columns 9-70: the menu bar, the 60 by 17 client area and the
  // end button in its last three rows.
  const std::vector<std::string> picture = {
      "| せつめい  たしざん  ひきざん  こんごう                     |",
      "|                                                            |",
      "|                                                            |",
      "|                                                            |",
      "|                                                            |",
      "|                                                            |",
      "|                                                            |",
      "|                                                            |",
      "|                                                            |",
      "|                                                            |",
      "|                                                            |",
      "|                                                            |",
      "|                                                            |",
      "|                                                            |",
      "|                                                            |",
      "|                                               *==========* |",
      "|                                               |  おわり  | |",
      "|                                               *==========* |",
      "+------------------------------------------------------------+",
  };
  drill.expect_picture(3, 9, picture);
  // Column 60 is 51 columns into the picture, where おわり begins, so this reads the end button's own
  // background.
  EXPECT_EQ(drill.cell(19, 60).bg, tk::kWhite);
  const std::string edges[] = {drill.row(0), drill.row(24), columns(drill.row(10), 0, 9),
                               columns(drill.row(10), 71, 9)};
  for (const std::string& desktop : edges)
    EXPECT_EQ(desktop.find_first_not_of('#'), std::string::npos) << desktop;
  for (const auto& [r, c] : testing::kDesktopCells) {
    EXPECT_EQ(drill.cell(r, c).fg, tk::kLightCyan);
    EXPECT_EQ(drill.cell(r, c).bg, tk::kRed);
  }
}

struct MenuChoice {
  const char* title;
  const char* item;
  const char* caption;  // the drill window's
  // Number of problems in the set. Up to n there are n(n-1)/2 of one kind, so 5 gives 10 and 10
  // gives 45; the mixed set has 81.
  int kazu;
  const char* kigou;
  std::size_t first_text;  // where the set starts among the problem texts
};

TEST(MainWindow, EveryMenuItemStartsARoundOfItsSet) {
  const MenuChoice choices[] = {
      {"たしざん", "５までのたしざん", "５までのたしざん", 10, "+", 0},
      {"たしざん", "６までのたしざん", "６までのたしざん", 15, "+", 0},
      {"たしざん", "７までのたしざん", "７までのたしざん", 21, "+", 0},
      {"たしざん", "８までのたしざん", "８までのたしざん", 28, "+", 0},
      {"たしざん", "９までのたしざん", "９までのたしざん", 36, "+", 0},
      {"たしざん", "１０までのたしざん", "１０までのたしざん", 45, "+", 0},
      {"ひきざん", "５までのひきざん", "５までのひきざん", 10, "-", 45},
      {"ひきざん", "６までのひきざん", "６までのひきざん", 15, "-", 45},
      {"ひきざん", "７までのひきざん", "７までのひきざん", 21, "-", 45},
      {"ひきざん", "８までのひきざん", "８までのひきざん", 28, "-", 45},
      {"ひきざん", "９までのひきざん", "９までのひきざん", 36, "-", 45},
      {"ひきざん", "１０までのひきざん", "１０までのひきざん", 45, "-", 45},
      {"こんごう", "１０までのこんごう", "たしざんとひきざん", 81, "*", 0},
  };
  for (const MenuChoice& choice : choices) {
    // `kazu` repeats between addition and subtraction, so it takes both traces to name the failing
    // row.
    SCOPED_TRACE(choice.kazu);
    SCOPED_TRACE(choice.kigou);
    DrillSession drill;
    drill.clock.set(45296.78);
    drill.choose(choice.title, choice.item);
    tk::Window& rektot = drill.drill_window();
    EXPECT_TRUE(rektot.visible());
    EXPECT_TRUE(drill.app.window("Rekto").visible()) << "the drill window only covers the main window";
    EXPECT_EQ(rektot.caption(), choice.caption);
    EXPECT_NE(drill.row(1).find(choice.caption), std::string::npos);
    EXPECT_EQ(drill.program.state.kazu, choice.kazu);
    EXPECT_EQ(drill.program.state.kigou, choice.kigou);
    // The whole vector is compared, so a second seeding within the same choice would fail too.
    EXPECT_EQ(drill.random.seeds, std::vector<double>{45296.78}) << "seeded from the time of day";
    const auto& slots = drill.program.state.mondaisyu;
    const auto set = problem_texts().begin() + static_cast<long>(choice.first_text);
    // Slots count from 1, so slot 0 is skipped. Their order is shuffled, hence a permutation
    // check. For the mixed set the range is texts 0-80: the 45 additions and the first 36
    // subtractions.
    EXPECT_TRUE(std::is_permutation(slots.begin() + 1, slots.begin() + 1 + choice.kazu, set));
    EXPECT_EQ(drill.focused_name(), "start");
  }
}

TEST(MainWindow, EachRoundIsSeededAfresh) {
  DrillSession drill;
  drill.choose_first_additions();
  drill.click_drill_quit();
  drill.clock.advance(30.0);
  drill.choose_first_additions();
  ASSERT_EQ(drill.random.seeds.size(), 2U);
  // An exact 30.0 also relies on menu choices and the quit click leaving the test clock alone.
  EXPECT_EQ(drill.random.seeds[1] - drill.random.seeds[0], 30.0);
}

TEST(MainWindow, KeepsTheDrillDesktopOnceTheDrillWindowIsLeft) {
  DrillSession drill;
  drill.choose_first_additions();
  drill.click_drill_quit();
  EXPECT_FALSE(drill.drill_window().visible());
  EXPECT_EQ(drill.app.active_window(), &drill.app.window("Rekto"));
  // The drill window has a `quit` of its own, so the active window check above is what tells the
  // two apart.
  EXPECT_EQ(drill.focused_name(), "quit");
  for (const auto& [r, c] : testing::kDesktopCells) {
    EXPECT_EQ(drill.cell(r, c).byte, '%');
    EXPECT_EQ(drill.cell(r, c).fg, tk::kCyan);
    EXPECT_EQ(drill.cell(r, c).bg, tk::kDarkGrey);
  }
}

}  // namespace
}  // namespace drill
