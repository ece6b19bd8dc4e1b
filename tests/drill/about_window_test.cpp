// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "drill_session.h"
#include "screens/about.h"

namespace drill {
namespace {

// About, centred: the window at (4, 17), its client area from (5, 18); the
// button's middle at (18, 38). The main window's end button lies at (19, 63),
// its menu title at (3, 12).
constexpr int kAboutTop = 4, kAboutLeft = 17;
constexpr int kButtonRow = 18, kButtonCol = 38;

class AboutWindowTest : public ::testing::Test {
 protected:
  void SetUp() override { main_window = &drill.app.window("Rekto"); }

  // Runs the modal display up to the end of the scripted input, which leaves
  // the program where a child would sit looking at the window.
  void show_about_up_to_the_end_of_the_script() {
    drill.backend.queue_end();
    EXPECT_THROW(show_about(drill.program), tk::TerminateRequested);
  }

  tk::Window& about() { return drill.app.window("About"); }

  testing::DrillSession drill;
  tk::Window* main_window = nullptr;
};

TEST_F(AboutWindowTest, ShowsTitleVersionCreditsAndDateCentredOnTheScreen) {
  show_about_up_to_the_end_of_the_script();
  EXPECT_EQ(about().top(), kAboutTop);
  EXPECT_EQ(about().left(), kAboutLeft);
  // The client area's rows, 43 columns from (5, 18); the button has the
  // focus (a double frame).
  const std::vector<std::string> expected = {
      "                                           ", "          *===================*            ",
      "          |ぬぺろの　もきさる |            ", "          *===================*            ",
      "                 ver 2.0                   ", "                                           ",
      "     C++20 と terminfo で つくりました     ", "                                           ",
      "              ぽろみ　作成                 ", "                                           ",
      "               1993/07/20                  ", "                                           ",
      "              *============*               ", "              |わかりました|               ",
      "              *============*               ",
  };
  drill.expect_picture(5, 18, expected);
  struct Colours {
    const char* text;
    int foreground;
  };
  for (const Colours& line : std::vector<Colours>{{"ぬぺろの", tk::kMagenta},
                                                  {"ver 2.0", tk::kBlack},
                                                  {"C++20", tk::kGreen},
                                                  {"ぽろみ", tk::kRed},
                                                  {"1993/07/20", tk::kBrown}}) {
    const auto at = drill.screen().find(line.text);
    ASSERT_TRUE(at.found()) << line.text;
    EXPECT_EQ(drill.cell(at.row, at.col).fg, line.foreground) << line.text;
    EXPECT_EQ(drill.cell(at.row, at.col).bg, tk::kWhite) << line.text;
  }
}

TEST_F(AboutWindowTest, TheMainWindowIsHiddenAndTakesNoInputWhileAboutIsShown) {
  drill.backend.queue_click(19, 63);  // where the main window's end button stands
  drill.backend.queue_click(3, 12);   // and its menu title
  show_about_up_to_the_end_of_the_script();
  EXPECT_FALSE(drill.app.ended());
  EXPECT_FALSE(main_window->visible());
  EXPECT_TRUE(about().visible());
  EXPECT_EQ(drill.app.active_window(), &about());
  EXPECT_EQ(drill.row(3).find("プログラムについて"), std::string::npos) << "no menu opened";
}

struct Closing {
  const char* how;
  std::vector<tk::Event> events;
};

TEST_F(AboutWindowTest, ItsButtonEndsTheModalDisplayAndBringsBackTheMainWindow) {
  const std::vector<Closing> ways = {
      {"click",
       {tk::Event::mouse(tk::Event::Type::MousePress, kButtonRow, kButtonCol),
        tk::Event::mouse(tk::Event::Type::MouseRelease, kButtonRow, kButtonCol)}},
      {"Enter", {tk::Event::key_event(tk::Key::Enter)}},
  };
  for (const Closing& way : ways) {
    SCOPED_TRACE(way.how);
    for (const tk::Event& e : way.events) drill.backend.queue(e);
    drill.backend.queue_key(tk::Key::Tab);  // for the main window, after About has gone
    show_about(drill.program);
    EXPECT_TRUE(drill.backend.pending()) << "the modal loop ends with the click that closes About";
    EXPECT_FALSE(about().visible());
    EXPECT_TRUE(main_window->visible());
    EXPECT_EQ(drill.app.active_window(), main_window);
    EXPECT_EQ(main_window->focused(), &main_window->control("quit"));
    drill.run();
  }
}

}  // namespace
}  // namespace drill
