// SPDX-License-Identifier: MIT
#pragma once
// The drill window `Rektot`: the problem, the keypad of answer tiles, the
// feedback display, the progress boxes, and at the end the time and score.

#include "core/program.h"
#include "screens/screens.h"

namespace drill {

inline constexpr WindowSize kRektotSize = {.height = 22, .width = 62};

// The window holds the controls that round preparation and play work on.
class Rektot final : public tk::Window {
 public:
  explicit Rektot(Program& program);
  DrillControls& controls() { return controls_; }

 private:
  DrillControls controls_;
};

}  // namespace drill
