// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "fixture.h"
#include "text/runtime_error.h"

namespace tk::testing {
namespace {

// A window at (2, 5), 12 rows by 40 columns, with a menu bar: its client
// area starts at screen row 4, column 6.
class WindowTest : public ToolkitTest {
 protected:
  // Each entry is the control's name followed by the index its handler got. A control without an
  // index reports -1, so "ok-1" is the ok button and "open1" the menu item with index 1.
  std::vector<std::string> clicks;
  int loads = 0;

  // The reference at the end loads the window, so each test starts with it loaded and on the
  // screen.
  void SetUp() override {
    define(
        "Main", {.name = "Main", .caption = "テスト", .at = {2, 5, 12, 40}, .visible = true},
        [this](Window& w) {
          // Both items share the name "open" and one click handler; only the index tells them
          // apart.
          w.add_menu("file", "ファイル").add_item("open", 0, "ひらく").add_item("open", 1, "とじる");
          // The tab indexes differ from the order of adding: the focus goes cancel, ok, name, and
          // so starts on cancel.
          w.add(
              ButtonDesign{.control = {.name = "ok", .at = {7, 2, 3, 10}}, .caption = "OK", .tab_index = 1});
          w.add(ButtonDesign{.control = {.name = "cancel", .at = {7, 14, 3, 10}},
                             .caption = "やめる",
                             .tab_index = 0,
                             .is_default = true});
          w.add(LabelDesign{
              .control = {.name = "tile", .at = {1, 2, 3, 6}}, .caption = "１", .frame = FrameStyle::Double});
          w.add(TextBoxDesign{.control = {.name = "name", .at = {1, 20, 3, 12}},
                              .frame = FrameStyle::Single,
                              .tab_index = 2});
          for (const char* name : {"ok", "cancel", "tile", "open"}) {
            // The name is captured by value because the loop variable is gone by the time a click
            // arrives; the literal it points to stays.
            w.on_click(name, [this, name](int i) { clicks.push_back(name + std::to_string(i)); });
          }
          w.on_load = [this](Window& self) {
            ++loads;
            EXPECT_FALSE(self.visible()) << "the load handler runs before the window is drawn";
            app.set_desktop_fill('#');
            app.set_desktop_foreground(kLightCyan);
            app.set_desktop_background(kRed);
          };
        });
    main = &app.window("main");
  }

  // Points at the window that the application hands out by reference; the fixture does not own it.
  Window* main = nullptr;
};

// SetUp has already referred to the window as "main", so the name in capitals must find that same
// window and not load it again.
TEST_F(WindowTest, LoadsOnceAtFirstReferenceAndShowsWhenDesignedVisible) {
  app.window("MAIN");
  EXPECT_EQ(loads, 1);
  EXPECT_TRUE(main->visible());
  EXPECT_EQ(cell(0, 0).byte, '#');
  EXPECT_EQ(cell(0, 0).fg, kLightCyan);
  EXPECT_EQ(cell(0, 0).bg, kRed);
  EXPECT_NE(row(2).find("テスト"), std::string::npos) << "caption on the title bar";
  EXPECT_NE(row(3).find("ファイル"), std::string::npos) << "menu bar under the caption";
}

// The three errors are an unknown name, an index that the control does not have, and a control
// asked for as the wrong type.
TEST_F(WindowTest, ControlsByNameIgnoreCaseAndMissingOnesAreRunTimeErrors) {
  EXPECT_EQ(&main->control("OK"), &main->control("ok"));
  EXPECT_THROW(main->control("nothing"), mokisaru::RuntimeError);
  EXPECT_THROW(main->control("ok", 3), mokisaru::RuntimeError);
  EXPECT_THROW(main->label("ok"), mokisaru::RuntimeError);
}

TEST_F(WindowTest, TabMovesTheFocusInTabIndexOrderSkippingHiddenControls) {
  EXPECT_EQ(main->focused()->name(), "cancel");
  press(Key::Tab);
  EXPECT_EQ(main->focused()->name(), "ok");
  press(Key::Tab);
  EXPECT_EQ(main->focused()->name(), "name");
  press(Key::BackTab);
  EXPECT_EQ(main->focused()->name(), "ok");
  // With the text box hidden, Tab from ok finds nothing further on and wraps round to cancel.
  main->control("name").set_visible(false);
  press(Key::Tab);
  EXPECT_EQ(main->focused()->name(), "cancel");
}

// The focus stays in the text box for the last two Enters. The first of them presses cancel, the
// default button; the second comes after cancel is hidden and presses nothing, so only two clicks
// are recorded.
TEST_F(WindowTest, EnterPressesTheFocusedButtonOrFromATextBoxTheShownDefault) {
  press(Key::Tab);  // ok
  press(Key::Enter);
  press(Key::Tab);  // the text box
  press(Key::Enter);
  main->control("cancel").set_visible(false);
  press(Key::Enter);
  EXPECT_EQ(clicks, (std::vector<std::string>{"ok-1", "cancel-1"}));
}

TEST_F(WindowTest, ASpaceIsNoClick) {
  press(Key::Tab);  // ok
  press(Key::Char, " ");
  EXPECT_TRUE(clicks.empty());
}

TEST_F(WindowTest, TheWindowGetsTheKeysItsFocusedControlLeavesUnused) {
  std::vector<std::string> seen;
  main->on_key = [&](const Event& e) {
    seen.push_back(std::string(key_name(e.key)) + e.text);
    // Returning true takes the key. Tab gets false, is recorded all the same, and goes on to move
    // the focus.
    return e.key == Key::Char;
  };
  press(Key::Char, "x");  // on a button: the window takes it
  press(Key::Tab);        // not taken by the window: the focus moves on to ok
  press(Key::Tab);        // and to the text box, which keeps its characters
  press(Key::Char, "y");
  EXPECT_EQ(seen, (std::vector<std::string>{"Charx", "Tab", "Tab"}));
  EXPECT_EQ(main->text_box("name").text(), "y");
}

// If the focus stayed on the hidden button, Enter would have no visible target. It moves to ok,
// the next in tab order.
TEST_F(WindowTest, HidingTheFocusedButtonPassesTheFocusOnSoEnterCannotPressIt) {
  main->control("cancel").set_visible(false);
  EXPECT_EQ(main->focused()->name(), "ok");
  press(Key::Enter);
  EXPECT_EQ(clicks, (std::vector<std::string>{"ok-1"}));
}

TEST_F(WindowTest, ButtonClicksOnPressAndReleaseInsideIt) {
  click(12, 10);  // ok: rows 11-13, columns 8-17
  // The second press begins on ok but is released outside it, so it adds no entry to the one from
  // the full click.
  backend.queue(Event::mouse(Event::Type::MousePress, 12, 10));
  backend.queue(Event::mouse(Event::Type::MouseRelease, 20, 60));  // dragged away
  run_script(app, backend);
  EXPECT_EQ(clicks, (std::vector<std::string>{"ok-1"}));
  EXPECT_EQ(main->focused()->name(), "ok");
}

// Clicks on the tile (rows 5-7, columns 8-13), the ok button (row 12,
// column 10) and the desktop, each this long after the one before.
struct TimedClick {
  int row, col;
  // How far the test clock is advanced before this click; no real time passes.
  double after;
  int button = kLeftButton;
};

struct DoubleClickCase {
  const char* what;
  std::vector<TimedClick> clicks;
  // How many ordinary clicks the tile should report. The second press of a double click is not
  // among them, so two quick presses give 1 and two separate ones give 2.
  int tile_clicks;
};
// GoogleTest finds this by its name and shows the description instead of the raw bytes of the
// case.
void PrintTo(const DoubleClickCase& c, std::ostream* os) { *os << c.what; }

class DoubleClick : public WindowTest, public ::testing::WithParamInterface<DoubleClickCase> {};

TEST_P(DoubleClick, IsTwoPressesInARowOnTheSamePlace) {
  for (const TimedClick& c : GetParam().clicks) {
    clock.advance(c.after);
    click(c.row, c.col, c.button);
  }
  // Only the tile's entries are counted, because the case with a button in between also records a
  // click on ok.
  EXPECT_EQ(std::count(clicks.begin(), clicks.end(), "tile-1"), GetParam().tile_clicks) << GetParam().what;
}

// A gap of 0.2 is within the time and 0.6 is not. Where something else is pressed between, the two
// gaps of 0.1 add up to the same 0.2, so only the press in between can explain the result. A third
// quick press counts as a new first one, which gives 2 clicks out of 3 presses.
INSTANTIATE_TEST_SUITE_P(
    Label, DoubleClick,
    ::testing::Values(
        DoubleClickCase{"the same place twice within the time, either button",
                        {{6, 10, 0, kRightButton}, {6, 10, 0.2}},
                        1},
        DoubleClickCase{"the same place after the time", {{6, 10, 0}, {6, 10, 0.6}}, 2},
        DoubleClickCase{"a third press starts afresh", {{6, 10, 0}, {6, 10, 0.2}, {6, 10, 0.2}}, 2},
        DoubleClickCase{"a button pressed between", {{6, 10, 0}, {12, 10, 0.1}, {6, 10, 0.1}}, 2},
        DoubleClickCase{"the desktop pressed between", {{6, 10, 0}, {0, 0, 0.1}, {6, 10, 0.1}}, 2},
        DoubleClickCase{"another place on the same tile", {{6, 10, 0}, {6, 11, 0.2}}, 2}),
    [](const ::testing::TestParamInfo<DoubleClickCase>& param) {
      // Test names may hold only letters, digits and underscores, so the descriptions with their
      // spaces cannot serve as names.
      return "case" + std::to_string(param.index);
    });

TEST_F(WindowTest, MenuOpensOnItsTitleAndRunsTheClickedItem) {
  const int title_col = main->menu_title_rect(0).left + 1;
  // Row 3 is the menu bar: the window's top row, 2, holds the caption. The item is then looked up
  // by its text, so the test does not depend on where the drop-down is placed.
  click(3, title_col);
  const auto item = app.screen().find("とじる");
  ASSERT_TRUE(item.found()) << "the drop-down shows its items";
  click(item.row, item.col);
  EXPECT_EQ(clicks, (std::vector<std::string>{"open1"}));
  EXPECT_FALSE(app.screen().find("とじる").found()) << "the menu closes";
}

TEST_F(WindowTest, AClickOutsideAnOpenMenuOnlyClosesIt) {
  click(3, main->menu_title_rect(0).left + 1);
  // The same click presses ok when no menu is open; here it is used up by closing the menu.
  click(12, 10);  // on ok
  EXPECT_TRUE(clicks.empty());
  EXPECT_FALSE(app.screen().find("ひらく").found());
}

TEST_F(WindowTest, MenuByKeyboard) {
  press(Key::F10);
  press(Key::Down);  // opens the drop-down on its first item
  press(Key::Down);
  press(Key::Enter);
  // The second round opens the drop-down with Enter instead of Down, then leaves one level with
  // each Escape: first the drop-down, then the bar.
  press(Key::F10);
  press(Key::Enter);
  press(Key::Escape);  // back to the bar
  EXPECT_TRUE(app.screen().find("ファイル").found());
  press(Key::Escape);
  press(Key::Enter);  // the menu is gone: Enter reaches the default button
  EXPECT_EQ(clicks, (std::vector<std::string>{"open1", "cancel-1"}));
}

// A terminal smaller than the screen shows the content area: a drop-down
// that would reach past it is moved back inside, and works there.
TEST_F(WindowTest, ADropDownStaysInsideTheContentArea) {
  // The area's columns are 0 to 13. The drop-down is 10 columns wide, so even from the client
  // area's first column, 6, it would reach column 15; it has to start at 4.
  app.set_content_area({0, 0, 25, 14});
  click(3, main->menu_title_rect(0).left + 1);
  const auto item = app.screen().find("ひらく");
  ASSERT_TRUE(item.found());
  EXPECT_EQ(row(item.row - 1).substr(4, 10), "+--------+") << "from column 4 to the area's last, 13";
  click(item.row, item.col);
  EXPECT_EQ(clicks, (std::vector<std::string>{"open0"}));
}

TEST_F(WindowTest, TheFinalMessageStartsAtTheTopLeftOfTheContentAreaClippedToIt) {
  // The area covers rows 2 to 4 and columns 4 to 13. The digits are cut after ten, the six kana,
  // two columns each, after five, and the fourth line has no row left.
  app.set_content_area({2, 4, 3, 10});
  app.show_final_message({"*Break*", "0123456789abc", "あいうえおか", "beyond the last row"});
  const std::vector<std::string> expected = {"", "", "    *Break*", "    0123456789", "    あいうえお",
                                             "", ""};
  std::vector<std::string> shown;
  // Trailing blanks are dropped. On an empty row the search returns npos, which plus one wraps to
  // 0 and leaves an empty string.
  for (int r = 0; r < 7; ++r) shown.push_back(row(r).substr(0, row(r).find_last_not_of(' ') + 1));
  EXPECT_EQ(shown, expected);
  EXPECT_EQ(backend.key_waits(), 1);
}

// What a terminal smaller than the windows must still show.
TEST_F(WindowTest, TheFinalMessageIsTheContentAreaThen) {
  app.set_content_area({1, 3, 22, 73});
  app.show_final_message({"*Break*", "何かキーを押してください"});
  // Two rows for the two lines, and 24 columns for the longer one, which has twelve characters of
  // two columns each.
  EXPECT_EQ(app.screen().content(), (tk::Rect{1, 3, 2, 24}));
}

TEST_F(WindowTest, ShowModalBlocksTheCallerAndOtherWindowsUntilHidden) {
  define("Dialog", {.name = "Dialog", .caption = "ダイアログ", .at = {15, 50, 8, 20}}, [this](Window& w) {
    w.add(ButtonDesign{.control = {.name = "close", .at = {1, 2, 3, 10}}, .caption = "とじる"});
    w.on_click("close", [this, &w](int) {
      clicks.push_back("close");
      app.hide(w);
    });
  });
  // This replaces the handler from SetUp, so no "ok-1" appears. show_modal runs a loop of its own
  // inside the handler, and the line after it is reached only when the dialog has been hidden;
  // hence "close" comes first in the list.
  main->on_click("ok", [this](int) {
    app.show_modal(app.window("dialog"));
    clicks.push_back("modal show returned");
  });
  backend.queue_click(12, 10);  // opens the dialog
  backend.queue_click(12, 10);  // ok again, while the dialog is up: ignored
  // The dialog has no menu bar, so its client area starts at row 16, column 51, which puts the top
  // left corner of the close button at row 17, column 53.
  backend.queue_click(17, 53);  // close
  run_script(app, backend);
  EXPECT_EQ(clicks, (std::vector<std::string>{"close", "modal show returned"}));
}

// The first click ends the application, and the value given to end() is what run() returns. The
// second click must still be in the queue afterwards.
TEST_F(WindowTest, EndHidesEveryWindowAndStopsTheLoop) {
  main->on_click("ok", [this](int) { app.end(0); });
  backend.queue_click(12, 10);
  backend.queue_click(12, 10);
  EXPECT_EQ(app.run(), 0);
  EXPECT_FALSE(main->visible());
  EXPECT_TRUE(backend.pending()) << "nothing is dispatched after the end";
}

// The idle moment, in the main loop and in a modal one: once per burst of
// input, after its frame has gone out, never while input waits.
TEST_F(WindowTest, TheIdleMomentComesOnceAFrameHasGoneOutAndNoInputWaits) {
  struct Moment {
    int frames;
    bool input_waits;
  };
  std::vector<Moment> moments;
  // Notes, at each idle moment, how many frames have gone out so far and whether input is still
  // queued.
  app.set_idle_handler([&] { moments.push_back({backend.presents(), backend.events_waiting()}); });
  define("Dialog", {.name = "Dialog", .caption = "ダイアログ", .at = {15, 50, 8, 20}}, [this](Window& w) {
    w.add(ButtonDesign{.control = {.name = "close", .at = {1, 2, 3, 10}}, .caption = "とじる"});
    w.on_click("close", [this, &w](int) { app.hide(w); });
  });
  main->on_click("ok", [this](int) { app.show_modal(app.window("dialog")); });
  // Draws what SetUp left outstanding, so that the count taken next is a true starting point.
  app.refresh();
  const int frames = backend.presents();
  backend.queue_key(Key::Tab);  // a burst of two: one frame, then the moment
  backend.queue_key(Key::Tab);
  backend.queue_pause();
  backend.queue_click(12, 10);  // the dialog, in its own loop
  backend.queue_pause();
  backend.queue_click(17, 53);  // closed
  backend.queue_end();
  EXPECT_THROW(app.run(), TerminateRequested);
  ASSERT_EQ(moments.size(), 3u) << "one a pause";
  // Carried from one moment to the next, so each needs a new frame since the moment before it, not
  // merely since the start.
  int last = frames;
  for (const Moment& moment : moments) {
    EXPECT_GT(moment.frames, last) << "a frame went out first";
    EXPECT_FALSE(moment.input_waits);
    last = moment.frames;
  }
}

TEST_F(WindowTest, PresentsOnlyWhenSomethingChanged) {
  // Without this, changes still waiting from SetUp would be presented with the first click and be
  // taken for its effect.
  app.refresh();
  const int before = backend.presents();
  click(0, 0);  // the desktop
  EXPECT_EQ(backend.presents(), before);
  press(Key::Tab);
  EXPECT_EQ(backend.presents(), before + 1);
}

// Both requests come out of run() as exceptions, and after a break the loop can be entered again.
TEST_F(WindowTest, BreakAndTerminateLeaveTheLoop) {
  backend.queue(Event::break_request());
  EXPECT_THROW(app.run(), BreakRequested);
  backend.queue(Event::terminate_request(15));
  EXPECT_THROW(app.run(), TerminateRequested);
}

}  // namespace
}  // namespace tk::testing
