// SPDX-License-Identifier: MIT
#include "toolkit/terminal/colours.h"

#include <algorithm>
#include <bit>

namespace tk::term {

namespace {

// The 256-colour set past its first 16: a 6x6x6 cube, then 24 greys.
constexpr int kCubeLevels[6] = {0, 95, 135, 175, 215, 255};

constexpr Rgb entry_256(int index) {
  if (index >= 232) {
    const int grey = 8 + 10 * (index - 232);
    return {grey, grey, grey};
  }
  const int cube = index - 16;
  return {kCubeLevels[cube / 36], kCubeLevels[cube / 6 % 6], kCubeLevels[cube % 6]};
}

constexpr int distance(Rgb a, Rgb b) {
  return (a.r - b.r) * (a.r - b.r) + (a.g - b.g) * (a.g - b.g) + (a.b - b.b) * (a.b - b.b);
}

constexpr int nearest_256(Rgb colour) {
  int best = 16;
  for (int index = 17; index < 256; ++index) {
    if (distance(entry_256(index), colour) < distance(entry_256(best), colour)) best = index;
  }
  return best;
}

constexpr std::array<int, 16> make_256_table() {
  std::array<int, 16> table{};
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = nearest_256(kPalette[i]);
  return table;
}

constexpr std::array<int, 16> k256 = make_256_table();
static_assert(k256[6] == 130, "brown stays brown");
static_assert(k256[7] == 248 && k256[8] == 240, "the two greys stay apart");

// A terminal with 24-bit colour reads a value below 8 as one of its own
// themed colours: black goes as the darkest blue there is instead.
constexpr int rgb_value(Rgb c) { return std::max(8, c.r << 16 | c.g << 8 | c.b); }

// The screen's colours are IRGB with blue in the lowest bit; ANSI puts red there.
constexpr int ansi_number(int colour) {
  constexpr int kAnsiBase[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kAnsiBase[colour & 7] + (colour & 8);
}

int lightness(int colour) { return 2 * std::popcount(static_cast<unsigned>(colour & 7)) + 3 * (colour >> 3); }

}  // namespace

ColourDepth colour_depth(int colours, bool direct) {
  if (colours >= 256) return direct ? ColourDepth::Direct : ColourDepth::Palette256;
  if (colours >= 16) return ColourDepth::Sixteen;
  if (colours >= 8) return ColourDepth::Eight;
  return ColourDepth::None;
}

Pen pen_for(int fg, int bg, ColourDepth depth) {
  fg &= 15;
  bg &= 15;
  switch (depth) {
    case ColourDepth::Direct: return {rgb_value(kPalette[fg]), rgb_value(kPalette[bg])};
    case ColourDepth::Palette256: return {k256[fg], k256[bg]};
    case ColourDepth::Sixteen: return {ansi_number(fg), ansi_number(bg)};
    case ColourDepth::Eight: return {ansi_number(fg & 7), ansi_number(bg & 7), fg >= 8};
    case ColourDepth::None: break;
  }
  Pen mono;
  mono.reverse = lightness(bg) > lightness(fg);
  return mono;
}

}  // namespace tk::term
