// SPDX-License-Identifier: MIT
#pragma once
// The main window `Rekto`: the menu bar of problem sets and information
// windows, and the button that ends the program.

#include <memory>

#include "core/program.h"
#include "screens/screens.h"

namespace drill {

inline constexpr WindowSize kRektoSize = {.height = 20, .width = 62};

std::unique_ptr<tk::Window> make_rekto(Program& program);

}  // namespace drill
