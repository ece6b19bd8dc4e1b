// SPDX-License-Identifier: MIT
#pragma once
// A run of the drill on the headless backend: the real windows, a clock set by
// hand and a random generator that returns scripted draws. Input goes in as
// events (clicks at screen cells, keys); the screen is read back from the
// frames the backend was given.

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "core/program.h"
#include "screens/screens.h"
#include "tests/support/headless.h"

namespace drill::testing {

class ScriptedRandom : public RandomSource {
 public:
  void seed(double seconds) override { seeds.push_back(seconds); }
  // The scripted draws in turn, starting again after the last.
  double next() override { return draws.empty() ? 0.0 : draws[next_++ % draws.size()]; }

  std::vector<double> draws;
  std::vector<double> seeds;

 private:
  std::size_t next_ = 0;
};

// Draws that exchange every slot with itself, so a set of `count` problems
// is presented in table order.
inline std::vector<double> in_table_order(int count) {
  std::vector<double> draws;
  for (int j = 1; j <= kRoundLength; ++j) draws.push_back((j - 0.5) / count);
  return draws;
}

// Desktop cells around the main and the drill window: the corners, left of
// both windows and below the main window.
inline constexpr std::pair<int, int> kDesktopCells[] = {{0, 0}, {24, 79}, {10, 8}, {23, 40}};

// Answers to the additions up to 5 in table order: 1+1, 1+2, 2+1, ...
inline constexpr int kFirstAdditionAnswers[10] = {2, 3, 3, 4, 4, 4, 5, 5, 5, 5};

struct SessionOptions {
  // The random generator; when none is given, the session's scripted one,
  // which draws the additions up to 5 in table order.
  RandomSource* random = nullptr;
  // Whether the main window is up, as start-up leaves it; a session that is
  // not started leaves start-up to the test.
  bool started = true;
};

class DrillSession {
 public:
  DrillSession() : DrillSession(SessionOptions{}) {}
  explicit DrillSession(SessionOptions options) : program{app, options.random ? *options.random : random} {
    random.draws = in_table_order(10);
    register_windows(program);
    if (!options.started) return;
    load_start_window(program);
    app.refresh();
  }

  const tk::CellScreen& screen() const { return backend.frame(); }
  std::string row(int r) const { return screen().row_text(r); }
  const tk::Cell& cell(int r, int c) const { return screen().at(r, c); }
  // The screen from (top, left) on, row by row, is `picture`.
  void expect_picture(int top, int left, const std::vector<std::string>& picture) const {
    for (int i = 0; i < static_cast<int>(picture.size()); ++i) {
      const std::string& expected = picture[static_cast<std::size_t>(i)];
      EXPECT_EQ(row(top + i).substr(static_cast<std::size_t>(left), expected.size()), expected)
          << "screen row " << top + i;
    }
  }

  // Dispatches what is queued.
  void run() { tk::run_script(app, backend); }
  void click(int r, int c) {
    backend.queue_click(r, c);
    run();
  }
  void press(tk::Key key, std::string text = {}) {
    backend.queue_key(key, std::move(text));
    run();
  }
  // Clicks the first character of the first place `text` shows on screen.
  void click_on(std::string_view text) {
    const auto at = screen().find(text);
    ASSERT_TRUE(at.found()) << "not on screen";
    click(at.row, at.col);
  }
  void choose(std::string_view menu_title, std::string_view item) {
    click_on(menu_title);
    click_on(item);
  }
  void choose_first_additions() { choose("たしざん", "５までのたしざん"); }

  tk::Window& drill_window() { return app.window("Rektot"); }
  tk::Control& drill_control(std::string_view name, int index = -1) {
    return drill_window().control(name, index);
  }
  void click_control(tk::Control& control) {
    const tk::Rect r = control.screen_rect();
    click(r.top + r.height / 2, r.left + r.width / 2);
  }
  void click_start() { click_control(drill_control("start")); }
  // A child's clicks on a tile come a second apart, never as a double click.
  void click_tile(int k) {
    clock.advance(1.0);
    click_control(drill_control("lblkotae", k));
  }
  void click_drill_quit() { click_control(drill_control("quit")); }

  // Presents the next problem and answers it with `answer` (1-10).
  void present_and_answer(int answer) {
    click_start();
    click_tile(answer - 1);
  }
  // Plays the additions up to 5 in table order, a wrong answer first for the
  // problems whose positions (0-9) are listed.
  void play_first_additions(const std::vector<int>& missed = {}) {
    for (int i = 0; i < 10; ++i) {
      click_start();
      for (int m : missed) {
        if (m == i) click_tile(kFirstAdditionAnswers[i] % 10);  // one off: wrong
      }
      click_tile(kFirstAdditionAnswers[i] - 1);
    }
  }

  std::string focused_name() {
    const tk::Control* focused = app.active_window()->focused();
    if (focused == nullptr) return "(none)";
    return focused->name() + (focused->index() >= 0 ? "(" + std::to_string(focused->index()) + ")" : "");
  }

  tk::ManualClock clock;
  tk::HeadlessBackend backend{clock};
  ScriptedRandom random;
  tk::Application app{backend, clock};
  Program program;
};

}  // namespace drill::testing
