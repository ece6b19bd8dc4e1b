#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "core/program.h"
#include "screens/screens.h"
#include "screens/about.h"
#include "tests/support/headless.h"

namespace drill {
namespace {

// About, centred: the window at (4, 17), its client area from (5, 18); the
// button's middle at (18, 38). The main window's end button lies at (19, 63),
// its menu title at (3, 12).
constexpr int kAboutTop = 4, kAboutLeft = 17;
constexpr int kButtonRow = 18, kButtonCol = 38;

class AboutWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    register_windows(program);
    load_start_window(program);
    main_window = &app.window("Rekto");
  }

  // Runs the modal display until the scripted input runs out, which leaves
  // the program where a child would sit looking at the window.
  void show_about_until_input_runs_out() {
    EXPECT_THROW(show_about(program), std::logic_error);
  }

  tk::Window& about() { return app.window("About"); }
  std::string row(int r) { return app.screen().row_text(r); }

  tk::ManualClock clock;
  tk::HeadlessBackend backend{clock};
  tk::Application app{backend, clock};
  StandardRandom random;
  Program program{app, random, {}};
  tk::Window* main_window = nullptr;
};

TEST_F(AboutWindowTest, ShowsTitleVersionCreditsAndDateCentredOnTheScreen) {
  show_about_until_input_runs_out();
  EXPECT_EQ(about().top(), kAboutTop);
  EXPECT_EQ(about().left(), kAboutLeft);
  // The client area's rows, 43 columns from (5, 18); the button has the
  // focus (a double frame).
  const std::vector<std::string> expected = {
      "                                           ",
      "          #===================#            ",
      "          |ぬぺろの　もきさる |            ",
      "          #===================#            ",
      "                 ver 2.0                   ",
      "                                           ",
      "     C++20 と ncursesw で つくりました     ",
      "                                           ",
      "              ぽろみ　作成                 ",
      "                                           ",
      "               1993/07/20                  ",
      "                                           ",
      "              #============#               ",
      "              |わかりました|               ",
      "              #============#               ",
  };
  for (int i = 0; i < static_cast<int>(expected.size()); ++i) {
    EXPECT_EQ(row(5 + i).substr(18, 43), expected[i]) << "client row " << i;
  }
  struct Colours {
    const char* text;
    int foreground;
  };
  for (const Colours& line : std::vector<Colours>{{"ぬぺろの", tk::kMagenta},
                                                  {"ver 2.0", tk::kBlack},
                                                  {"C++20", tk::kGreen},
                                                  {"ぽろみ", tk::kRed},
                                                  {"1993/07/20", tk::kBrown}}) {
    const auto at = app.screen().find(line.text);
    ASSERT_TRUE(at.found()) << line.text;
    EXPECT_EQ(app.screen().at(at.row, at.col).fg, line.foreground) << line.text;
    EXPECT_EQ(app.screen().at(at.row, at.col).bg, tk::kWhite) << line.text;
  }
}

TEST_F(AboutWindowTest, TheMainWindowIsHiddenAndTakesNoInputWhileAboutIsShown) {
  backend.queue_click(19, 63);  // where the main window's end button stands
  backend.queue_click(3, 12);   // and its menu title
  show_about_until_input_runs_out();
  EXPECT_FALSE(app.ended());
  EXPECT_FALSE(main_window->visible());
  EXPECT_TRUE(about().visible());
  EXPECT_EQ(app.active_window(), &about());
  EXPECT_EQ(row(3).find("プログラムについて"), std::string::npos) << "no menu opened";
}

struct Closing {
  const char* how;
  std::vector<tk::Event> events;
};

TEST_F(AboutWindowTest, ItsButtonEndsTheModalDisplayAndBringsBackTheMainWindow) {
  const std::vector<Closing> ways = {
      {"click", {tk::Event::mouse(tk::Event::Type::MousePress, kButtonRow, kButtonCol),
                 tk::Event::mouse(tk::Event::Type::MouseRelease, kButtonRow, kButtonCol)}},
      {"Enter", {tk::Event::key_event(tk::Key::Enter)}},
      {"space", {tk::Event::key_event(tk::Key::Char, " ")}},
  };
  for (const Closing& way : ways) {
    SCOPED_TRACE(way.how);
    for (const tk::Event& e : way.events) backend.queue(e);
    backend.queue_key(tk::Key::Tab);  // for the main window, after About has gone
    show_about(program);
    EXPECT_TRUE(backend.pending()) << "the modal loop ends with the click that closes About";
    EXPECT_FALSE(about().visible());
    EXPECT_TRUE(main_window->visible());
    EXPECT_EQ(app.active_window(), main_window);
    EXPECT_EQ(main_window->focused(), &main_window->control("quit"));
    tk::run_script(app, backend);
  }
}

}  // namespace
}  // namespace drill
