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

// --- measuring colours, at compile time ------------------------------------

// The n-th root of x in [0, 1], by Newton's method (<cmath> is neither
// constexpr nor linked in).
constexpr double root(double x, int n) {
  if (x <= 0) return 0;
  double y = 1;
  for (int i = 0; i < 100; ++i) {
    double power = 1;
    for (int k = 1; k < n; ++k) power *= y;
    const double next = ((n - 1) * y + x / power) / n;
    if (next == y) break;
    y = next;
  }
  return y;
}

// An sRGB channel (0-255) as linear light, 0-1.
constexpr double linear(int channel) {
  const double c = channel / 255.0;
  if (c <= 0.04045) return c / 12.92;
  const double base = (c + 0.055) / 1.055;
  return base * base * root(base * base, 5);  // base to the power 2.4
}

constexpr double luminance(Rgb c) {
  return 0.2126 * linear(c.r) + 0.7152 * linear(c.g) + 0.0722 * linear(c.b);
}

constexpr double contrast(double luminance_a, double luminance_b) {
  return (std::max(luminance_a, luminance_b) + 0.05) / (std::min(luminance_a, luminance_b) + 0.05);
}

// CIELAB, for how far apart two colours look (white point D65).
struct Lab {
  double l, a, b;
};

constexpr double lab_f(double t) { return t > 216.0 / 24389 ? root(t, 3) : t * 24389 / 3132 + 16.0 / 116; }

constexpr Lab lab(Rgb c) {
  const double r = linear(c.r), g = linear(c.g), b = linear(c.b);
  const double fx = lab_f((0.4124 * r + 0.3576 * g + 0.1805 * b) / 0.95047);
  const double fy = lab_f(0.2126 * r + 0.7152 * g + 0.0722 * b);
  const double fz = lab_f((0.0193 * r + 0.1192 * g + 0.9505 * b) / 1.08883);
  return {116 * fy - 16, 500 * (fx - fy), 200 * (fy - fz)};
}

constexpr double lab_distance(Lab x, Lab y) {
  return (x.l - y.l) * (x.l - y.l) + (x.a - y.a) * (x.a - y.a) + (x.b - y.b) * (x.b - y.b);
}

struct Measured {
  double luminance;
  Lab lab;
};

constexpr std::array<Measured, 16> measured(const std::array<Rgb, 16>& colours) {
  std::array<Measured, 16> out{};
  for (std::size_t i = 0; i < out.size(); ++i) out[i] = {luminance(colours[i]), lab(colours[i])};
  return out;
}

constexpr std::array<Measured, 16> kDesigned = measured(kPalette);
constexpr std::array<Measured, 16> kXtermShows = measured(kXtermPalette);

// --- the eight-colour look -------------------------------------------------

// `shown_fg` is a foreground the terminal can show: 0-15 in ANSI order,
// 8-15 being 0-7 in bold.
constexpr Pen eight_colour_pen(int shown_fg, int bg) {
  return {shown_fg & 7, ansi_number(bg & 7), shown_fg >= 8};
}

constexpr Pen readable_eight_colour_pen(int fg, int bg) {
  const Measured& designed = kDesigned[fg];
  const double background = kXtermShows[ansi_number(bg & 7)].luminance;
  const double needed = std::min(contrast(designed.luminance, kDesigned[bg].luminance), kLegibleContrast);
  const auto readable = [&](int shown) {
    return contrast(kXtermShows[shown].luminance, background) >= needed;
  };
  const auto far = [&](int shown) { return lab_distance(kXtermShows[shown].lab, designed.lab); };
  if (readable(ansi_number(fg))) return eight_colour_pen(ansi_number(fg), bg);
  int best = -1;
  for (int shown = 0; shown < 16; ++shown) {
    if (readable(shown) && (best < 0 || far(shown) < far(best))) best = shown;
  }
  return eight_colour_pen(best, bg);
}

constexpr std::array<Pen, 256> make_eight_colour_table() {
  std::array<Pen, 256> table{};
  for (int fg = 0; fg < 16; ++fg) {
    for (int bg = 0; bg < 16; ++bg) table[fg * 16 + bg] = readable_eight_colour_pen(fg, bg);
  }
  return table;
}

constexpr std::array<Pen, 256> kEightColours = make_eight_colour_table();

// --- the raised palette ----------------------------------------------------

constexpr Rgb from_rgb_value(int value) { return {value >> 16 & 255, value >> 8 & 255, value & 255}; }

// `colour` taken `step` 255ths of the way to `end` (black or white), which
// keeps its hue.
constexpr Rgb mixed(Rgb colour, Rgb end, int step) {
  const auto channel = [step](int from, int to) { return from + (to - from) * step / 255; };
  return {channel(colour.r, end.r), channel(colour.g, end.g), channel(colour.b, end.b)};
}

// The fewest steps from `colour` towards `end` that bring its luminance to
// where `reads` holds, which only gets truer on the way; none if even `end`
// falls short.
std::optional<Rgb> first_shade(Rgb colour, Rgb end, auto reads) {
  if (!reads(luminance(end))) return std::nullopt;
  int low = 0, high = 255;  // reads at high
  while (low < high) {
    const int middle = (low + high) / 2;
    if (reads(luminance(mixed(colour, end, middle)))) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  return mixed(colour, end, high);
}

// The shade of `colour` nearest to it that reads at kLegibleContrast on a
// background of `background` luminance: darker or lighter. Black or white
// always reads on any background, so one of them is there.
Rgb legible_shade(Rgb colour, double background) {
  const std::optional<Rgb> darker = first_shade(colour, {0, 0, 0}, [background](double l) {
    return contrast(l, background) >= kLegibleContrast && l <= background;
  });
  const std::optional<Rgb> lighter = first_shade(colour, {255, 255, 255}, [background](double l) {
    return contrast(l, background) >= kLegibleContrast && l >= background;
  });
  if (!darker) return *lighter;
  if (!lighter) return *darker;
  const Lab designed = lab(colour);
  return lab_distance(lab(*darker), designed) <= lab_distance(lab(*lighter), designed) ? *darker : *lighter;
}

// The foregrounds a terminal of each depth can show, [first, count), by the
// number that with_foreground() takes: the 16 ANSI colours (for eight
// colours, 8-15 are 0-7 in bold), or the 256-colour set past its first 16,
// which are left to themes.
int first_foreground(ColourDepth depth) { return depth == ColourDepth::Palette256 ? 16 : 0; }
int foreground_count(ColourDepth depth) { return depth == ColourDepth::Palette256 ? 256 : 16; }

Pen with_foreground(int shown, int bg, const Pen& designed, ColourDepth depth) {
  if (depth == ColourDepth::Eight) return eight_colour_pen(shown, bg);
  return {shown, designed.bg};
}

const std::array<Measured, 256>& measured_256() {
  static const std::array<Measured, 256> table = [] {
    std::array<Measured, 256> out{};
    for (int index = 16; index < 256; ++index) {
      const Rgb c = entry_256(index);
      out[static_cast<std::size_t>(index)] = {luminance(c), lab(c)};
    }
    return out;
  }();
  return table;
}

const Measured& measured_foreground(int shown, ColourDepth depth) {
  if (depth == ColourDepth::Palette256) return measured_256()[static_cast<std::size_t>(shown)];
  return kXtermShows[static_cast<std::size_t>(shown)];
}

Pen raised_pen(int fg, int bg, ColourDepth depth) {
  const Pen designed = pen_for(fg, bg, depth);
  if (depth == ColourDepth::None) return designed;
  const double background = luminance(shown_background(designed, depth));
  if (contrast(luminance(shown_foreground(designed, depth)), background) >= kLegibleContrast) return designed;
  const Rgb shade = legible_shade(kPalette[static_cast<std::size_t>(fg)], background);
  if (depth == ColourDepth::Direct) return {rgb_value(shade), designed.bg};
  const Lab aim = lab(shade);
  int best = -1;
  for (int shown = first_foreground(depth); shown < foreground_count(depth); ++shown) {
    const Measured& candidate = measured_foreground(shown, depth);
    if (contrast(candidate.luminance, background) < kLegibleContrast) continue;
    if (best < 0 ||
        lab_distance(candidate.lab, aim) < lab_distance(measured_foreground(best, depth).lab, aim))
      best = shown;
  }
  return with_foreground(best, bg, designed, depth);
}

}  // namespace

double contrast_ratio(Rgb a, Rgb b) { return contrast(luminance(a), luminance(b)); }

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
    case ColourDepth::Eight: return kEightColours[fg * 16 + bg];
    case ColourDepth::None: break;
  }
  Pen mono;
  mono.reverse = lightness(bg) > lightness(fg);
  return mono;
}

Rgb shown_foreground(const Pen& pen, ColourDepth depth) {
  switch (depth) {
    case ColourDepth::Direct: return from_rgb_value(pen.fg);
    case ColourDepth::Palette256: return entry_256(pen.fg);
    case ColourDepth::Sixteen: return kXtermPalette[static_cast<std::size_t>(pen.fg)];
    case ColourDepth::Eight: return kXtermPalette[static_cast<std::size_t>(pen.fg + (pen.bold ? 8 : 0))];
    case ColourDepth::None: break;
  }
  return {};
}

Rgb shown_background(const Pen& pen, ColourDepth depth) {
  switch (depth) {
    case ColourDepth::Direct: return from_rgb_value(pen.bg);
    case ColourDepth::Palette256: return entry_256(pen.bg);
    case ColourDepth::Sixteen:
    case ColourDepth::Eight: return kXtermPalette[static_cast<std::size_t>(pen.bg)];
    case ColourDepth::None: break;
  }
  return {};
}

Pen Palette::pen_for(int fg, int bg) {
  if (contrast_ == Contrast::AsDesigned) return term::pen_for(fg, bg, depth_);
  std::optional<Pen>& known = raised_[static_cast<std::size_t>((fg & 15) * 16 + (bg & 15))];
  if (!known) known = raised_pen(fg & 15, bg & 15, depth_);
  return *known;
}

std::string palette_256_sequence(int index, bool foreground) {
  return (foreground ? "\x1b[38;5;" : "\x1b[48;5;") + std::to_string(index) + "m";
}

}  // namespace tk::term
