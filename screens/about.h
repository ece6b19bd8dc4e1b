// SPDX-License-Identifier: MIT
#pragma once
// The About window: title, version, credits and date, shown modally.

#include <memory>

#include "core/program.h"
#include "screens/screens.h"

namespace drill {

inline constexpr WindowSize kAboutSize = {.height = 17, .width = 45};

std::unique_ptr<tk::Window> make_about(Program& program);

// The main window's `aboutpro` menu item: hides the main window and shows
// About modally; returns once About has been closed.
void show_about(Program& program);

}  // namespace drill
