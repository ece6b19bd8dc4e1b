// SPDX-License-Identifier: MIT
#pragma once
// The screen's 16 colours in the terminal's terms.

#include <array>
#include <cstdint>

namespace tk::term {

// The standard text-mode palette, in the screen's colour numbers (blue in
// the lowest bit): brown is brown, white a light grey.
struct Rgb {
  int r, g, b;
};
inline constexpr std::array<Rgb, 16> kPalette = {{
    {0, 0, 0},
    {0, 0, 170},
    {0, 170, 0},
    {0, 170, 170},
    {170, 0, 0},
    {170, 0, 170},
    {170, 85, 0},
    {170, 170, 170},
    {85, 85, 85},
    {85, 85, 255},
    {85, 255, 85},
    {85, 255, 255},
    {255, 85, 85},
    {255, 85, 255},
    {255, 255, 85},
    {255, 255, 255},
}};

// What a cell's colours become on the terminal: colour numbers as the
// terminal's set-colour strings take them, and the attributes that stand in
// for colours it lacks.
struct Pen {
  int fg = -1, bg = -1;  // -1: no colour (a terminal without colours)
  bool bold = false;     // a bright foreground on an 8-colour terminal
  bool reverse = false;  // no colours: a background lighter than the text
  bool operator==(const Pen&) const = default;
};

// How many colours the terminal has, as far as the screen's 16 go.
enum class ColourDepth {
  None,        // reverse video where the background is the lighter
  Eight,       // the ANSI colours, a bright foreground bold, a bright background dark
  Sixteen,     // the ANSI colours, bright ones included
  Palette256,  // the nearest entries past the first 16, which a theme can't repaint
  Direct,      // 24-bit colour: the palette's own values
};

// The depth of a terminal with `colours` colours (terminfo's number) that
// takes 24-bit values or not.
ColourDepth colour_depth(int colours, bool direct);

// The pen for foreground `fg` and background `bg` (0-15).
Pen pen_for(int fg, int bg, ColourDepth depth);

}  // namespace tk::term
