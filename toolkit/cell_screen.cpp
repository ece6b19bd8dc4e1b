// SPDX-License-Identifier: MIT
#include "toolkit/cell_screen.h"

#include <algorithm>

#include "text/sjis.h"

namespace tk {

// Keeps a grid of character cells and draws text, fills and box frames into it, clipped to the
// grid and, for text and glyphs, to the caller's rectangle. The drawing calls clip first and then
// write through set_cell, which keeps a double-byte character from being left with only one of its
// halves. Reading goes the other way: row_text turns a row back into one byte per cell, and find
// searches those bytes, so a string index is also a column.
Rect Rect::intersect(const Rect& o) const {
  const int t = std::max(top, o.top);
  const int l = std::max(left, o.left);
  const int b = std::min(bottom(), o.bottom());
  const int r = std::min(right(), o.right());
  return {t, l, std::max(0, b - t), std::max(0, r - l)};
}

// An empty rectangle is not skipped: its corner still stretches the result.
Rect Rect::hull(const Rect& o) const {
  const int t = std::min(top, o.top);
  const int l = std::min(left, o.left);
  return {t, l, std::max(bottom(), o.bottom()) - t, std::max(right(), o.right()) - l};
}

CellScreen::CellScreen(int rows, int columns)
    : rows_(rows), columns_(columns), cells_(static_cast<std::size_t>(rows * columns)) {}

// Leaves the colours alone, so the cell keeps its background when its character is broken up.
void CellScreen::blank(int row, int col) {
  Cell& cell = cells_[index(row, col)];
  cell.byte = ' ';
  cell.glyph = Glyph::None;
  cell.part = CellPart::Single;
}

// Overwriting one half of a double-byte character turns the other half into a space, even when
// that half lies outside the area being drawn. The caller must pass a cell inside the grid.
void CellScreen::set_cell(int row, int col, Cell cell) {
  const Cell& old = cells_[index(row, col)];
  if (old.part == CellPart::Lead && col + 1 < columns_) blank(row, col + 1);
  if (old.part == CellPart::Trail && col > 0) blank(row, col - 1);
  cells_[index(row, col)] = cell;
}

void CellScreen::fill(Rect area, unsigned char byte, int fg, int bg) {
  const Rect r = area.intersect(bounds());
  const Cell cell{byte, Glyph::None, CellPart::Single, static_cast<std::uint8_t>(fg),
                  static_cast<std::uint8_t>(bg)};
  for (int row = r.top; row < r.bottom(); ++row) {
    for (int col = r.left; col < r.right(); ++col) set_cell(row, col, cell);
  }
}

// Returns the column after the last character as if nothing were clipped, so the walk goes on even
// when the row is hidden or the text has run past the clip.
int CellScreen::put_text(int row, int col, std::string_view text, int fg, int bg, Rect clip) {
  const Rect r = clip.intersect(bounds());
  const auto fore = static_cast<std::uint8_t>(fg);
  const auto back = static_cast<std::uint8_t>(bg);
  const bool row_visible = row >= r.top && row < r.bottom();
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    // A lead byte without a valid trail byte takes one column, like any single byte.
    if (sjis::display_char_length(text, i) == 1) {
      if (row_visible && col >= r.left && col < r.right()) {
        set_cell(row, col, {lead, Glyph::None, CellPart::Single, fore, back});
      }
      ++col;
      ++i;
      continue;
    }
    if (row_visible) {
      const bool lead_in = col >= r.left && col < r.right();
      // With a clip ending before column 10, a double-byte character at column 9 has only its lead
      // inside: column 9 gets a space and the text goes on at 11.
      const bool trail_in = col + 1 >= r.left && col + 1 < r.right();
      if (lead_in && trail_in) {
        set_cell(row, col, {lead, Glyph::None, CellPart::Lead, fore, back});
        // An old trail half here had its lead at col, so the write above has already blanked it
        // and this one leaves the new lead alone.
        set_cell(row, col + 1,
                 {static_cast<unsigned char>(text[i + 1]), Glyph::None, CellPart::Trail, fore, back});
      } else if (lead_in || trail_in) {
        // Half of the character would show: a space stands in for it.
        set_cell(row, lead_in ? col : col + 1, {' ', Glyph::None, CellPart::Single, fore, back});
      }
    }
    col += 2;
    i += 2;
  }
  return col;
}

void CellScreen::put_glyph(int row, int col, Glyph glyph, int fg, int bg, Rect clip) {
  if (!clip.intersect(bounds()).contains(row, col)) return;
  set_cell(row, col,
           {' ', glyph, CellPart::Single, static_cast<std::uint8_t>(fg), static_cast<std::uint8_t>(bg)});
}

Rect inside_box(Rect area, FrameStyle style) {
  if (style == FrameStyle::None) return area;
  return {area.top + 1, area.left + 1, area.height - 2, area.width - 2};
}

void CellScreen::draw_box(Rect area, FrameStyle style, int fg, int bg, Rect clip) {
  // Two rows and two columns are the least that hold four separate corners; at exactly that size
  // both loops below do nothing.
  if (style == FrameStyle::None || area.height < 2 || area.width < 2) return;
  const bool dbl = style == FrameStyle::Double;
  const Glyph h = dbl ? Glyph::DoubleHLine : Glyph::HLine;
  const Glyph v = dbl ? Glyph::DoubleVLine : Glyph::VLine;
  const int last_row = area.bottom() - 1;
  const int last_col = area.right() - 1;
  for (int col = area.left + 1; col < last_col; ++col) {
    put_glyph(area.top, col, h, fg, bg, clip);
    put_glyph(last_row, col, h, fg, bg, clip);
  }
  for (int row = area.top + 1; row < last_row; ++row) {
    put_glyph(row, area.left, v, fg, bg, clip);
    put_glyph(row, last_col, v, fg, bg, clip);
  }
  put_glyph(area.top, area.left, dbl ? Glyph::DoubleTopLeft : Glyph::TopLeft, fg, bg, clip);
  put_glyph(area.top, last_col, dbl ? Glyph::DoubleTopRight : Glyph::TopRight, fg, bg, clip);
  put_glyph(last_row, area.left, dbl ? Glyph::DoubleBottomLeft : Glyph::BottomLeft, fg, bg, clip);
  put_glyph(last_row, last_col, dbl ? Glyph::DoubleBottomRight : Glyph::BottomRight, fg, bg, clip);
}

char glyph_ascii(Glyph glyph) {
  switch (glyph) {
    case Glyph::None: return ' ';
    case Glyph::HLine: return '-';
    case Glyph::VLine:
    case Glyph::DoubleVLine: return '|';
    case Glyph::DoubleHLine: return '=';
    case Glyph::TopLeft:
    case Glyph::TopRight:
    case Glyph::BottomLeft:
    case Glyph::BottomRight: return '+';
    case Glyph::DoubleTopLeft:
    case Glyph::DoubleTopRight:
    case Glyph::DoubleBottomLeft:
    case Glyph::DoubleBottomRight: return '*';
  }
  // Reached only by a value that is none of the enumerators, since each case above returns.
  return ' ';
}

std::string CellScreen::row_text(int row) const {
  std::string text;
  text.reserve(static_cast<std::size_t>(columns_));
  for (int col = 0; col < columns_; ++col) {
    const Cell& cell = at(row, col);
    // Lead and trail cells give their own bytes, so double-byte characters come out whole and the
    // string is exactly columns_ long.
    text.push_back(cell.glyph == Glyph::None ? static_cast<char>(cell.byte) : glyph_ascii(cell.glyph));
  }
  return text;
}

CellScreen::Position CellScreen::find(std::string_view text) const {
  for (int row = 0; row < rows_; ++row) {
    const std::string line = row_text(row);
    // Goes on one byte after a rejected match, because a trail byte can equal an ASCII letter:
    // searching for "A" (0x41) may hit the second half of a character before a real one. Text
    // running over two rows is not found.
    for (std::size_t pos = line.find(text); pos != std::string::npos; pos = line.find(text, pos + 1)) {
      // A match must start on a character, not on the second half of one.
      if (at(row, static_cast<int>(pos)).part != CellPart::Trail) return {row, static_cast<int>(pos)};
    }
  }
  return {};
}

}  // namespace tk
