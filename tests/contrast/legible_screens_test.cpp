// SPDX-License-Identifier: MIT
// With the colours raised, every text the drill shows reads at a WCAG
// contrast of 4.5:1 or more on terminals of every depth: each window in
// each of its states, the menus and the final message (and every pair of
// colours there is), as the renderer writes them to a model terminal and
// as xterm's palette shows them.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "screens/about.h"
#include "screens/siyouhou.h"
#include "tests/drill/box_states.h"
#include "tests/drill/drill_session.h"
#include "tests/terminal/screen_difference.h"
#include "tests/terminal/utf8.h"
#include "tests/terminal/vt_model.h"
#include "toolkit/terminal/colours.h"
#include "toolkit/terminal/renderer.h"

namespace {

using drill::testing::DrillSession;
using tk::term::ColourDepth;
using tk::term::Rgb;

struct Screen {
  std::string what;
  tk::CellScreen cells;
};

class Screens {
 public:
  explicit Screens(DrillSession& drill) : drill_(drill) {}
  void keep(const std::string& what) { kept_.push_back({what, drill_.screen()}); }
  std::vector<Screen> take() { return std::move(kept_); }

 private:
  DrillSession& drill_;
  std::vector<Screen> kept_;
};

void keep_main_window_and_menus(std::vector<Screen>& all) {
  DrillSession drill;
  Screens screens(drill);
  screens.keep("the main window");
  int menu = 0;
  for (const char* title : {"せつめい", "たしざん", "ひきざん", "こんごう"}) {
    const std::string which = "menu " + std::to_string(++menu);
    drill.click_on(title);
    screens.keep(which + " open");
    drill.press(tk::Key::Down);
    screens.keep(which + ", an item chosen");
    drill.press(tk::Key::Escape);
  }
  drill.press(tk::Key::F10);
  screens.keep("the menu bar from the keyboard");
  for (Screen& s : screens.take()) all.push_back(std::move(s));
}

void keep_information_windows(std::vector<Screen>& all) {
  {
    DrillSession drill;
    drill.backend.queue_end();  // the modal window stays up
    EXPECT_THROW(drill::show_about(drill.program), tk::TerminateRequested);
    all.push_back({"the About window", drill.screen()});
  }
  DrillSession drill;
  Screens screens(drill);
  drill::show_how_to_use(drill.program);
  drill.run();
  screens.keep("the how-to-use window");
  drill.press(tk::Key::Tab);
  screens.keep("the how-to-use text, focused");
  for (Screen& s : screens.take()) all.push_back(std::move(s));
}

void keep_rounds(std::vector<Screen>& all) {
  {
    DrillSession drill;
    drill.program.progress_marks = true;
    Screens screens(drill);
    int step = 0;
    drill::testing::play_every_box_state(drill,
                                         [&] { screens.keep("a round, step " + std::to_string(++step)); });
    for (int i = 0; i < 14; ++i) {
      drill.press(tk::Key::Tab);
      screens.keep("the focus moved on " + std::to_string(i + 1) + " times");
    }
    for (int i = 5; i < drill::kRoundLength; ++i) {
      if (i > 5) drill.click_start();
      drill.click_tile(drill::testing::kFirstAdditionAnswers[i] - 1);
    }
    screens.keep("the results, encouraged");
    for (Screen& s : screens.take()) all.push_back(std::move(s));
  }
  DrillSession drill;
  drill.program.progress_marks = true;
  Screens screens(drill);
  drill.choose_first_additions();
  drill.play_first_additions();
  screens.keep("the results, praised");
  drill.program.app.show_final_message({"*Break*", "何かキーを押してください"});
  screens.keep("the final message");
  for (Screen& s : screens.take()) all.push_back(std::move(s));
}

// Beyond what the drill draws today: every pair there is, a cell each.
Screen every_pair() {
  Screen screen{"every pair", {}};
  for (int fg = 0; fg < 16; ++fg) {
    for (int bg = 0; bg < 16; ++bg) screen.cells.fill({fg, 4 * bg, 1, 4}, 'a', fg, bg);
  }
  return screen;
}

std::vector<Screen> every_screen() {
  std::vector<Screen> all{every_pair()};
  keep_main_window_and_menus(all);
  keep_information_windows(all);
  keep_rounds(all);
  return all;
}

// How xterm shows a colour the model terminal holds: its own palette for
// the first 16 entries (a bold one of the first eight bright), then the
// 256-colour set's cube and greys, or the 24-bit value itself.
Rgb xterm_shows(int colour, bool rgb, bool bold) {
  if (rgb) return {colour >> 16 & 255, colour >> 8 & 255, colour & 255};
  if (colour < 8 && bold) colour += 8;
  if (colour < 16) return tk::term::kXtermPalette[static_cast<std::size_t>(colour)];
  if (colour >= 232) {
    const int grey = 8 + 10 * (colour - 232);
    return {grey, grey, grey};
  }
  const auto level = [](int step) { return step == 0 ? 0 : 55 + 40 * step; };
  const int cube = colour - 16;
  return {level(cube / 36), level(cube / 6 % 6), level(cube % 6)};
}

// A terminal of each depth as the renderer meets it.
struct Terminal {
  const char* name;
  ColourDepth depth;
};

tk::term::TerminalDescription description_for(ColourDepth depth) {
  if (depth == ColourDepth::Eight || depth == ColourDepth::Sixteen)
    return tk::term::load_terminal_description("xterm", 1);
  tk::term::TerminalDescription d = tk::term::load_terminal_description("xterm-256color", 1);
  if (depth == ColourDepth::Direct) {
    d.set_foreground = "\x1b[38;2;%p1%{65536}%/%d;%p1%{256}%/%{255}%&%d;%p1%{255}%&%dm";
    d.set_background = "\x1b[48;2;%p1%{65536}%/%d;%p1%{256}%/%{255}%&%d;%p1%{255}%&%dm";
    d.colours = ColourDepth::Direct;
  }
  return d;
}

class LegibleScreens : public term_test::InUtf8<testing::TestWithParam<Terminal>> {};

TEST_P(LegibleScreens, EveryPairDrawnReadsAtLeastAtFourAndAHalfToOne) {
  const ColourDepth depth = GetParam().depth;
  const tk::term::TerminalDescription terminal = description_for(depth);
  tk::term::CellConverter converter(tk::term::AmbiguousWidth::Narrow);
  // Larger than the screen, so that the desktop round it is drawn too.
  const tk::term::TerminalSize size{27, 84};
  tk::term::Renderer renderer(terminal, converter, size, tk::term::Contrast::Raised);
  renderer.set_colours(depth);  // 16 colours: an eight-colour entry that turned out to have more
  vt::Model model(size.rows, size.columns, false);
  const std::vector<Screen> screens = every_screen();
  ASSERT_GT(screens.size(), 40u);
  for (const Screen& screen : screens) {
    model.feed(renderer.frame(screen.cells, std::nullopt));
    ASSERT_TRUE(model.unknown().empty()) << model.unknown().front();
    for (int y = 0; y < size.rows; ++y) {
      for (int x = 0; x < size.columns; ++x) {
        const vt::Cell& cell = model.cell(y, x);
        ASSERT_FALSE(cell.fg == vt::kDefaultColour || cell.bg == vt::kDefaultColour || cell.reverse);
        const Rgb fg = xterm_shows(cell.fg, cell.rgb_fg, cell.bold);
        const Rgb bg = xterm_shows(cell.bg, cell.rgb_bg, false);
        const double ratio = tk::term::contrast_ratio(fg, bg);
        ASSERT_GE(ratio, tk::term::kLegibleContrast)
            << screen.what << ", terminal cell " << y << "," << x << ": " << vt::describe(cell);
      }
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryDepth, LegibleScreens,
                         testing::Values(Terminal{"Direct", ColourDepth::Direct},
                                         Terminal{"Palette256", ColourDepth::Palette256},
                                         Terminal{"Sixteen", ColourDepth::Sixteen},
                                         Terminal{"Eight", ColourDepth::Eight}),
                         [](const testing::TestParamInfo<Terminal>& param) { return param.param.name; });

}  // namespace
