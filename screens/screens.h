// SPDX-License-Identifier: MIT
#pragma once
// The drill's four windows as a whole: made known to the toolkit and handed
// over to the drill, and the steps their load handlers share.

#include "core/program.h"

namespace drill {

// A window's outer size, as designed.
struct WindowSize {
  int height, width;
};

// The program's title: the main window's caption, and the head of About.
inline constexpr char kTitle[] = "ぬぺろの　もきさる";

// Makes the four windows known to the toolkit, each to be loaded at its
// first reference, and hands the drill the main window and the drill
// window's controls; tells the toolkit the screen's content area.
void register_windows(Program& program);

// Where a window of `size` stands once centred on the screen.
tk::Rect centred(const tk::Application& app, WindowSize size);
// The part of the screen the four windows take, each centred: the least a
// terminal must show.
tk::Rect content_area(const tk::Application& app);

// The load handlers' common steps: every window centres itself on the
// screen; the main and drill windows give the desktop their own look, always
// setting the fill character, then the foreground, then the background.
void centre(const tk::Application& app, tk::Window& window);
void set_desktop(tk::Application& app, unsigned char fill, int foreground, int background);

// What the buttons of the information windows do: hide their window and show
// the main window again. Hiding first ends a modal display; only then may
// another window be shown.
void back_to_main_window(Program& program, tk::Window& window);

}  // namespace drill
