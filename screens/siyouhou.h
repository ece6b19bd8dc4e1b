#pragma once
// The how-to-use window `Siyouhou` and the help file it shows.

#include <memory>
#include <string>

#include "core/program.h"

namespace drill {

std::unique_ptr<tk::Window> make_siyouhou(Program& program);

// The main window's `abouthelp` menu item: hides the main window, shows the
// how-to-use window and fills its text box from "filemsg.msg".
void show_how_to_use(Program& program);

}  // namespace drill
