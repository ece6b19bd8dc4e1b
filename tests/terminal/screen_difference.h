// SPDX-License-Identifier: MIT
#pragma once
// Whether the model terminal shows the cell screen a renderer was given: the
// comparison the renderer's tests and its fuzz target share. The locale must
// be the one the converter writes for.

#include <cstdio>
#include <cwchar>
#include <optional>
#include <string>

#include "toolkit/cell_screen.h"
#include "toolkit/terminal/colours.h"
#include "toolkit/terminal/renderer.h"
#include "toolkit/terminal/terminal_text.h"
#include "vt_model.h"

namespace vt {

// The character of one character's bytes in the locale's encoding.
inline char32_t decoded(const std::string& bytes) {
  wchar_t wc = 0;
  std::mbstate_t state{};
  std::mbrtowc(&wc, bytes.data(), bytes.size(), &state);
  return static_cast<char32_t>(wc);
}

// What the model terminal holds for a cell of the screen showing `ch`.
inline Cell terminal_cell(char32_t ch, const tk::Cell& colours, tk::term::ColourDepth depth) {
  const tk::term::Pen pen = tk::term::pen_for(colours.fg, colours.bg, depth);
  Cell out;
  out.ch = ch;
  out.fg = pen.fg;
  out.bg = pen.bg;
  out.rgb_fg = out.rgb_bg = depth == tk::term::ColourDepth::Direct;
  out.bold = pen.bold;
  out.reverse = pen.reverse;
  return out;
}

inline std::string describe(const Cell& cell) {
  char text[96];
  std::snprintf(text, sizeof text, "U+%04X fg %d bg %d%s%s%s", static_cast<unsigned>(cell.ch), cell.fg,
                cell.bg, cell.rgb_fg || cell.rgb_bg ? " rgb" : "", cell.bold ? " bold" : "",
                cell.reverse ? " reverse" : "");
  return text;
}

inline std::optional<std::string> cell_difference(const Model& model, int y, int x, const Cell& expected) {
  if (model.cell(y, x) == expected) return std::nullopt;
  return "terminal cell " + std::to_string(y) + "," + std::to_string(x) + " holds " +
         describe(model.cell(y, x)) + " for " + describe(expected);
}

// The first cell where the model terminal is not the screen, described;
// none when it shows characters where the converter puts them, the blank
// after one that takes one column for two cells, a blank for the half of a
// double-byte character that the terminal's edge cuts, the desktop round the
// screen, the terminal's own blank beyond the part that is drawn, and every
// cell's colours.
inline std::optional<std::string> screen_difference(const Model& model, const tk::term::Renderer& renderer,
                                                    const tk::CellScreen& screen,
                                                    const tk::term::CellConverter& converter,
                                                    tk::term::ColourDepth depth) {
  const tk::Cell& margin = screen.margin();
  const Cell margin_cell =
      terminal_cell(decoded(converter.single(margin.byte, margin.glyph).bytes), margin, depth);
  const tk::Rect drawn = renderer.drawn_area();
  for (int y = 0; y < model.rows(); ++y) {
    for (int x = 0; x < model.columns(); ++x) {
      const int row = y - renderer.top(), col = x - renderer.left();
      std::optional<std::string> difference;
      if (!drawn.contains(y, x)) {
        difference = cell_difference(model, y, x, Cell{});
      } else if (!screen.bounds().contains(row, col)) {
        difference = cell_difference(model, y, x, margin_cell);
      } else if ((x == 0 && col > 0 && screen.pair_at(row, col - 1)) ||
                 (x + 1 == model.columns() && screen.pair_at(row, col))) {
        difference = cell_difference(model, y, x, terminal_cell(U' ', screen.at(row, col), depth));
      } else if (!screen.pair_at(row, col)) {
        const tk::Cell& cell = screen.at(row, col);
        const char32_t ch = decoded(converter.single(cell.byte, cell.glyph).bytes);
        difference = cell_difference(model, y, x, terminal_cell(ch, cell, depth));
      } else {
        const tk::Cell& lead = screen.at(row, col);
        const tk::Cell& trail = screen.at(row, col + 1);
        const tk::term::TermChar tc = converter.pair(lead.byte, trail.byte);
        difference = cell_difference(model, y, x, terminal_cell(decoded(tc.bytes), lead, depth));
        const Cell second =
            tc.columns == 2 ? terminal_cell(kContinuation, lead, depth) : terminal_cell(U' ', trail, depth);
        if (!difference) difference = cell_difference(model, y, ++x, second);
      }
      if (difference) return difference;
    }
  }
  return std::nullopt;
}

}  // namespace vt
