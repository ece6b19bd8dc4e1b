// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fixture.h"

namespace tk::testing {
namespace {

// An event that scrolls a box, the first column of the rows it shows after
// it, and the caret's offset then.
struct ScrollStep {
  Event event;
  std::string shown;
  std::size_t caret;
};

// A window at (0, 0) with no menu bar: its client area starts at (1, 1). The
// box has a frame, so its text starts at (2, 2) and is 10 columns by 3 rows.
class TextBoxTest : public ToolkitTest {
 protected:
  void SetUp() override {
    define("W", {.name = "W", .at = {0, 0, 10, 30}, .visible = true}, [](Window& w) {
      w.add(TextBoxDesign{
          .control = {.name = "box", .at = {0, 0, 5, 12}}, .frame = FrameStyle::Single, .multi_line = true});
      w.add(TextBoxDesign{
          .control = {.name = "line", .at = {5, 0, 3, 6}}, .frame = FrameStyle::Single, .tab_index = 1});
    });
    box = &app.window("w").text_box("box");
  }
  void expect_scrolling(const std::vector<ScrollStep>& steps);
  TextBox* box = nullptr;
};

TEST_F(TextBoxTest, TypingAndErasingTakeWholeCharacters) {
  press(Key::Char, "あ");
  press(Key::Char, "b");
  press(Key::Left);
  press(Key::Left);
  press(Key::Char, "x");
  EXPECT_EQ(box->text(), "xあb");
  press(Key::Right);
  press(Key::Backspace);
  EXPECT_EQ(box->text(), "xb");
  press(Key::Delete);
  EXPECT_EQ(box->text(), "x");
  EXPECT_EQ(row(2).substr(2, 2), "x ");
}

TEST_F(TextBoxTest, EnterBreaksTheLineAndTheCaretFollows) {
  press(Key::Char, "a");
  press(Key::Enter);
  press(Key::Char, "b");
  EXPECT_EQ(box->text(), "a\rb");
  EXPECT_EQ(row(3).substr(2, 1), "b");
  ASSERT_TRUE(backend.cursor().has_value());
  EXPECT_EQ(backend.cursor()->row, 3);
  EXPECT_EQ(backend.cursor()->col, 3);
}

TEST_F(TextBoxTest, TextBelowTheBoxIsReachedWithTheCursorKeys) {
  box->set_text("1\r2\r3\r4\r5\r6");
  EXPECT_EQ(row(4).substr(2, 1), "3") << "three rows show";
  for (int i = 0; i < 5; ++i) press(Key::Down);
  EXPECT_EQ(row(2).substr(2, 1), "4");
  EXPECT_EQ(row(4).substr(2, 1), "6");
  press(Key::PageUp);
  EXPECT_EQ(row(2).substr(2, 1), "2") << "a page up: three rows less one";
}

// Keys that are there at once, as a terminal brings a paste it does not
// bracket, are drawn when the last is taken: one frame for them all. Keys
// that come one at a time are drawn one at a time.
TEST_F(TextBoxTest, KeysThatComeAtOnceAreDrawnInOneFrame) {
  const auto presents_for = [this](const std::vector<std::string>& keys, bool pause_after_each) {
    app.refresh();
    const int before = backend.presents();
    for (const std::string& key : keys) {
      backend.queue_key(Key::Char, key);
      if (pause_after_each) backend.queue_pause();
    }
    backend.queue_end();
    EXPECT_THROW(app.run(), TerminateRequested);
    return backend.presents() - before;
  };
  EXPECT_EQ(presents_for({"a", "b", "c", "d"}, false), 1);
  EXPECT_EQ(backend.frame().row_text(2).substr(2, 5), "abcd ") << "the frame shows every key";
  EXPECT_EQ(presents_for({"e", "f", "g"}, true), 3);
  EXPECT_EQ(backend.frame().row_text(2).substr(2, 8), "abcdefg ");
}

TEST_F(TextBoxTest, HoldsAtMost32767BytesAndCutsOnAWholeCharacter) {
  std::string text(32766, 'a');
  text += "あ";  // would end one byte past the limit
  box->set_text(text);
  EXPECT_EQ(box->text(), std::string(32766, 'a'));
  press(Key::Char, "b");
  EXPECT_EQ(box->text().size(), 32767u);
  press(Key::Char, "c");
  EXPECT_EQ(box->text().size(), 32767u) << "typing stops at the limit";
}

TEST_F(TextBoxTest, SingleLineBoxScrollsSidewaysToTheCaret) {
  press(Key::Tab);
  for (const char* c : {"a", "b", "c", "d", "e", "f"}) press(Key::Char, c);
  EXPECT_EQ(row(7).substr(2, 4), "def ") << "the last three characters and the caret";
  press(Key::Home);
  EXPECT_EQ(row(7).substr(2, 4), "abcd");
}

TEST_F(TextBoxTest, APasteGoesInAtTheCaretAsText) {
  press(Key::Char, "x");
  backend.queue(Event::paste("a b\rあ"));
  run_script(app, backend);
  EXPECT_EQ(box->text(), "xa b\rあ") << "its space and its line break are text, not keys";
  press(Key::Tab);
  backend.queue(Event::paste("c\rd"));
  run_script(app, backend);
  EXPECT_EQ(app.window("w").text_box("line").text(), "c d") << "a single line joins the lines";
}

TEST_F(TextBoxTest, APasteIsCutToTheLimitOnAWholeCharacter) {
  box->set_text(std::string(32765, 'a'));
  backend.queue(Event::paste("bあい"));
  run_script(app, backend);
  EXPECT_EQ(box->text(), "b" + std::string(32765, 'a')) << "at the caret, at the start";
}

TEST_F(TextBoxTest, APasteWithoutAFocusedTextBoxIsDropped) {
  bool clicked = false;
  define("B", {.name = "B", .at = {0, 0, 10, 30}, .visible = false}, [&](Window& w) {
    w.add(ButtonDesign{.control = {.name = "ok", .at = {0, 0, 3, 8}}, .caption = "OK"})
        .set_on_click([&](int) { clicked = true; });
  });
  app.show(app.window("B"));
  backend.queue(Event::paste(" \r"));
  run_script(app, backend);
  EXPECT_FALSE(clicked) << "neither the space nor the line break presses the focused button";
  EXPECT_EQ(box->text(), "");
}

// Nine lines in a box that shows three, the caret on column 1 of the first.
// After each event: the first column of the three rows, and the caret, which
// goes along on its column so that it stays in view.
void TextBoxTest::expect_scrolling(const std::vector<ScrollStep>& steps) {
  box->set_text("1a\r2b\r3c\r4d\r5e\r6f\r7g\r8h\r9i");
  press(Key::Right);
  for (const ScrollStep& step : steps) {
    backend.queue(step.event);
    run_script(app, backend);
    EXPECT_EQ(row(2).substr(2, 1) + row(3).substr(2, 1) + row(4).substr(2, 1), step.shown);
    EXPECT_EQ(box->caret(), step.caret) << "after showing " << step.shown;
    const int caret_line = static_cast<int>(step.caret / 3), top_line = step.shown[0] - '1';
    EXPECT_EQ(backend.cursor()->row, 2 + caret_line - top_line) << "the cursor on the caret's row";
  }
}

// The wheel moves the view three lines a notch, from the first line at the
// top to the last at the bottom.
TEST_F(TextBoxTest, TheWheelScrollsThreeLinesANotchAndTheCaretStaysInView) {
  const auto notch = [](int notches) { return Event::wheel_notch(3, 5, notches); };
  expect_scrolling({{notch(1), "456", 10},
                    {notch(1), "789", 19},
                    {notch(1), "789", 19},
                    {notch(-1), "456", 16},
                    {notch(-1), "123", 7},
                    {notch(-1), "123", 7}});
}

// PageDown and PageUp scroll as the wheel does, by the three rows less one;
// at the first or the last page the box moves no further.
TEST_F(TextBoxTest, PageDownAndPageUpScrollAPageLessOneLineAndTheCaretStaysInView) {
  const Event down = Event::key_event(Key::PageDown), up = Event::key_event(Key::PageUp);
  expect_scrolling({{down, "345", 7},
                    {down, "567", 13},
                    {down, "789", 19},
                    {down, "789", 19},
                    {up, "567", 19},
                    {up, "345", 13},
                    {up, "123", 7},
                    {up, "123", 7}});
}

// The wheel turns the text box under the pointer, while its window may take
// input and no menu is open; anywhere else it does nothing. It leaves the
// focus where it is.
TEST_F(TextBoxTest, TheWheelTurnsOnlyATextBoxUnderThePointerThatMayTakeInput) {
  define("Other", {.name = "Other", .at = {12, 0, 8, 30}, .visible = true}, [this](Window& w) {
    w.add_menu("m", "メニュー").add_item("item", -1, "こうもく");
    w.add(ButtonDesign{.control = {.name = "open", .at = {0, 0, 3, 8}}});
    w.on_click("open", [this](int) { app.show_modal(app.window("dialog")); });
  });
  define("Dialog", {.name = "Dialog", .at = {12, 40, 6, 20}}, [this](Window& w) {
    w.add(ButtonDesign{.control = {.name = "close", .at = {0, 0, 3, 8}}});
    w.on_click("close", [this, &w](int) { app.hide(w); });
  });
  box->set_text("1\r2\r3\r4\r5\r6\r7\r8\r9");
  press(Key::Tab);  // the focus on the single line
  app.window("other");
  const Event over_the_box = Event::wheel_notch(3, 5, 1);
  const auto top_line_after_the_wheel = [&] {
    backend.queue(over_the_box);
    run_script(app, backend);
    return row(2).substr(2, 1);
  };
  backend.queue(Event::wheel_notch(6, 3, 1));   // over the single-line box
  backend.queue(Event::wheel_notch(8, 20, 1));  // over the window, off its controls
  backend.queue(Event::wheel_notch(0, 70, 1));  // over the desktop
  run_script(app, backend);
  EXPECT_EQ(row(2).substr(2, 1), "1");
  backend.queue_click(15, 3);  // opens the modal dialog
  backend.queue(over_the_box);
  backend.queue_click(15, 43);  // closes it
  run_script(app, backend);
  EXPECT_EQ(row(2).substr(2, 1), "1") << "not while a modal window was up";
  EXPECT_EQ(top_line_after_the_wheel(), "4");
  press(Key::F10);
  EXPECT_EQ(top_line_after_the_wheel(), "4") << "not while a menu is open";
  press(Key::Escape);
  EXPECT_EQ(top_line_after_the_wheel(), "7");
  EXPECT_EQ(app.window("w").focused()->name(), "line");
}

}  // namespace
}  // namespace tk::testing
