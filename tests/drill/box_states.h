// SPDX-License-Identifier: MIT
#pragma once
// A round of the additions up to 5 (in table order) played so that its
// progress boxes end in every state a box can take, and what each box then
// shows, with the progress marks and without.

#include <functional>

#include "drill_session.h"

namespace drill::testing {

struct BoxState {
  const char* marked;  // the box's three columns with the marks
  const char* plain;   // and without
  int background;
};

inline constexpr BoxState kEveryBoxState[kRoundLength] = {
    {" ○", " 1 ", tk::kCyan},          // right at the first attempt
    {" ×", " 2 ", tk::kCyan},          // missed, then right
    {" ×", " 3 ", tk::kBlue},          // missed, then skipped
    {" 4 ", " 4 ", tk::kBrightWhite},  // skipped unanswered
    {" ×", " 5 ", tk::kBlue},          // right, then a tile clicked with no problem shown
    {" 6 ", " 6 ", tk::kBrightWhite},  // on display
    {"   ", "   ", tk::kWhite},        // not presented yet
    {"   ", "   ", tk::kWhite},       {"   ", "   ", tk::kWhite}, {"   ", "   ", tk::kWhite},
};

// Plays that round from the main window, `after_each_step` called after
// every click; the sixth problem is left on display.
inline void play_every_box_state(DrillSession& d, const std::function<void()>& after_each_step) {
  const auto step = [&](const std::function<void()>& act) {
    act();
    after_each_step();
  };
  const auto tile = [&](int answer) { step([&] { d.click_tile(answer - 1); }); };
  const auto start = [&] { step([&] { d.click_start(); }); };
  step([&] { d.choose_first_additions(); });
  start();  // 1+1
  tile(2);
  start();  // 1+2
  tile(1);
  tile(3);
  start();  // 2+1
  tile(1);
  start();  // 1+3, skipped
  start();  // 2+2
  tile(4);
  tile(1);
  start();  // 3+1
}

}  // namespace drill::testing
