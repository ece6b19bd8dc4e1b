#pragma once
// The drill window `Rektot`: the problem, the keypad of answer tiles, the
// feedback display, the progress boxes, and at the end the time and score.

#include <memory>

#include "core/program.h"

namespace drill {

std::unique_ptr<tk::Window> make_rektot(Program& program);

}  // namespace drill
