// SPDX-License-Identifier: MIT
#pragma once
// The screen's 16 colours in the terminal's terms.

#include <array>
#include <cstdint>
#include <optional>
#include <string>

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

// xterm's own ANSI colours, in ANSI order (red in the lowest bit), as it
// starts with no theme: 0-7 for the eight colours, 8-15 for their bright
// forms, which it also shows for bold text in 0-7 (its boldColors). The
// eight-colour look is made readable against these.
inline constexpr std::array<Rgb, 16> kXtermPalette = {{
    {0, 0, 0},
    {205, 0, 0},
    {0, 205, 0},
    {205, 205, 0},
    {0, 0, 238},
    {205, 0, 205},
    {0, 205, 205},
    {229, 229, 229},
    {127, 127, 127},
    {255, 0, 0},
    {0, 255, 0},
    {255, 255, 0},
    {92, 92, 255},
    {255, 0, 255},
    {0, 255, 255},
    {255, 255, 255},
}};

// The contrast ratio of two colours, 1 to 21, as WCAG 2 defines it.
double contrast_ratio(Rgb a, Rgb b);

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
  Eight,       // the ANSI colours; see below
  Sixteen,     // the ANSI colours, bright ones included
  Palette256,  // the nearest entries past the first 16, which a theme can't repaint
  Direct,      // 24-bit colour: the palette's own values
};

// With eight colours a background is its dark twin and a bright foreground
// is shown bold, which lights it up. Where that leaves a text less readable
// than its design allows (a WCAG contrast ratio below the design's own, or
// below 4.5 where the design has more), the foreground becomes the one of
// the sixteen the terminal can show (eight, and eight bold) nearest the
// designed colour (CIELAB distance) that is as readable, both measured in
// xterm's colours: black on light red turns light grey on dark red, brown
// on light grey dark red.

// The depth of a terminal with `colours` colours (terminfo's number) that
// takes 24-bit values or not.
ColourDepth colour_depth(int colours, bool direct);

// The pen for foreground `fg` and background `bg` (0-15).
Pen pen_for(int fg, int bg, ColourDepth depth);

// The contrast ratio that WCAG asks of text, which a raised palette gives
// every pair.
inline constexpr double kLegibleContrast = 4.5;

// Whether the colours are shown as designed, or every pair raised to
// kLegibleContrast for eyes that need it.
enum class Contrast { AsDesigned, Raised };

// What the terminal shows for a pen's colours: xterm's palette where the
// terminal numbers them as the 16 colours, the 256-colour set's own values,
// or the 24-bit ones (black for a terminal without colours).
Rgb shown_foreground(const Pen& pen, ColourDepth depth);
Rgb shown_background(const Pen& pen, ColourDepth depth);

// The pens of one depth. Raised, a pair that reads below kLegibleContrast
// keeps its background, which is where the screen's states show, and its
// text takes the colour the terminal can show that reads well enough and
// is nearest (CIELAB distance) to the designed colour's own shade, darker
// or lighter, that just does: a hue is kept wherever the terminal has a
// shade of it. Light red on cyan becomes a dark red (black with 16
// colours); yellow on light magenta, a dark olive in 24-bit colour. Raised
// pens are worked out when first asked for: a screen uses few pairs.
class Palette {
 public:
  explicit Palette(ColourDepth depth, Contrast contrast = Contrast::AsDesigned)
      : depth_(depth), contrast_(contrast) {}
  ColourDepth depth() const { return depth_; }
  Contrast contrast() const { return contrast_; }
  Pen pen_for(int fg, int bg);

 private:
  ColourDepth depth_;
  Contrast contrast_;
  std::array<std::optional<Pen>, 256> raised_{};
};

// The standard sequence for entry `index` of the 256-colour set as the
// foreground or the background, for a terminal that has the set although
// its terminfo entry does not say so.
std::string palette_256_sequence(int index, bool foreground);

}  // namespace tk::term
