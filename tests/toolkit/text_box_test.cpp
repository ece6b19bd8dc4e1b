#include <gtest/gtest.h>

#include <string>

#include "fixture.h"

namespace tk::testing {
namespace {

// A window at (0, 0) with no menu bar: its client area starts at (1, 1). The
// box has a frame, so its text starts at (2, 2) and is 10 columns by 3 rows.
class TextBoxTest : public ToolkitTest {
 protected:
  void SetUp() override {
    define("W", {.name = "W", .at = {0, 0, 10, 30}, .visible = true}, [](Window& w) {
      w.add(TextBoxDesign{.name = "box", .at = {0, 0, 5, 12}, .frame = FrameStyle::Single, .multi_line = true});
      w.add(TextBoxDesign{.name = "line", .at = {5, 0, 3, 6}, .frame = FrameStyle::Single, .tab_index = 1});
    });
    box = &app.window("w").text_box("box");
  }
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
  EXPECT_EQ(row(2).substr(2, 1), "3");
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
    w.add(ButtonDesign{.name = "ok", .at = {0, 0, 3, 8}, .caption = "OK"})
        .set_on_click([&](int) { clicked = true; });
  });
  app.show(app.window("B"));
  backend.queue(Event::paste(" \r"));
  run_script(app, backend);
  EXPECT_FALSE(clicked) << "neither the space nor the line break presses the focused button";
  EXPECT_EQ(box->text(), "");
}

}  // namespace
}  // namespace tk::testing
