// SPDX-License-Identifier: MIT
#pragma once
// The in-memory text screen the toolkit draws into: rows of cells, each one
// byte of Shift-JIS text (a double-byte character covers two cells) with a
// foreground and a background colour 0-15. A backend puts it on a terminal.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace tk {

inline constexpr int kScreenColumns = 80;
inline constexpr int kScreenRows = 25;

// Colour numbers of the text screen.
enum Colour : std::uint8_t {
  kBlack,
  kBlue,
  kGreen,
  kCyan,
  kRed,
  kMagenta,
  kBrown,
  kWhite,
  kDarkGrey,
  kLightBlue,
  kLightGreen,
  kLightCyan,
  kLightRed,
  kLightMagenta,
  kYellow,
  kBrightWhite,
};

// Line pieces for frames, one column wide; the backend picks how to draw them.
enum class Glyph : std::uint8_t {
  None,  // the cell shows its byte
  HLine,
  VLine,
  TopLeft,
  TopRight,
  BottomLeft,
  BottomRight,
  DoubleHLine,
  DoubleVLine,
  DoubleTopLeft,
  DoubleTopRight,
  DoubleBottomLeft,
  DoubleBottomRight,
};

// A cell's place in the text: a single-byte character, or the first or
// second half of a double-byte character.
enum class CellPart : std::uint8_t { Single, Lead, Trail };

struct Cell {
  unsigned char byte = ' ';
  Glyph glyph = Glyph::None;
  CellPart part = CellPart::Single;
  std::uint8_t fg = kWhite;
  std::uint8_t bg = kBlack;
  bool operator==(const Cell&) const = default;
};

struct Rect {
  int top = 0, left = 0, height = 0, width = 0;
  int bottom() const { return top + height; }  // one past the last row
  int right() const { return left + width; }   // one past the last column
  bool contains(int row, int col) const {
    return row >= top && row < bottom() && col >= left && col < right();
  }
  bool empty() const { return height <= 0 || width <= 0; }
  Rect intersect(const Rect& o) const;
  // The smallest rectangle that holds both.
  Rect hull(const Rect& o) const;
  bool operator==(const Rect&) const = default;
};

struct CursorPosition {
  int row = 0, col = 0;
};

// Frame styles of labels, text boxes and buttons: 0 none, 1 single, 2 double.
enum class FrameStyle : std::uint8_t { None = 0, Single = 1, Double = 2 };

// The area within a box of `style` drawn round `area`'s edge.
Rect inside_box(Rect area, FrameStyle style);

class CellScreen {
 public:
  CellScreen(int rows = kScreenRows, int columns = kScreenColumns);

  int rows() const { return rows_; }
  int columns() const { return columns_; }
  Rect bounds() const { return {0, 0, rows_, columns_}; }
  const Cell& at(int row, int col) const { return cells_[index(row, col)]; }
  // Whether a whole double-byte character starts at (row, col): a lead
  // cell with its trail beside it.
  bool pair_at(int row, int col) const {
    return at(row, col).part == CellPart::Lead && col + 1 < columns_ &&
           at(row, col + 1).part == CellPart::Trail;
  }
  // What a terminal larger than the screen shows around it: the desktop.
  const Cell& margin() const { return margin_; }
  void set_margin(Cell cell) { margin_ = cell; }
  // The part that can hold anything but desktop: what a terminal smaller
  // than the screen must show at least. The whole screen unless set.
  Rect content() const { return content_; }
  void set_content(Rect area) { content_ = area.intersect(bounds()); }

  void fill(Rect area, unsigned char byte, int fg, int bg);
  // Writes Shift-JIS text from (row, col) on, clipped to `clip`; returns the
  // column after the last cell written. A double-byte character that does
  // not fit whole is replaced by a space; a lone lead byte or one followed by
  // a byte that cannot end a character is written as a single cell of its
  // own, which the backend shows as a substitute.
  int put_text(int row, int col, std::string_view text, int fg, int bg, Rect clip);
  void put_glyph(int row, int col, Glyph glyph, int fg, int bg, Rect clip);
  // A box of line pieces around `area`'s edge (nothing for FrameStyle::None).
  void draw_box(Rect area, FrameStyle style, int fg, int bg, Rect clip);

  // For tests: the Shift-JIS bytes of a row (line pieces as - | + = *), and
  // the position of the first occurrence of `text` on the screen.
  std::string row_text(int row) const;
  struct Position {
    int row = -1, col = -1;
    bool found() const { return row >= 0; }
  };
  Position find(std::string_view text) const;

  bool operator==(const CellScreen&) const = default;

 private:
  int index(int row, int col) const { return row * columns_ + col; }
  // The one place that writes a cell: keeps double-byte characters whole by
  // blanking the other half of any character it overwrites.
  void set_cell(int row, int col, Cell cell);
  void blank(int row, int col);

  int rows_, columns_;
  std::vector<Cell> cells_;
  Cell margin_;
  Rect content_ = bounds();
};

// ASCII stand-in for a line piece, as row_text shows it and as a terminal
// that draws box lines two columns wide gets it: single frames +-|, double
// ones *=|, none of them a desktop pattern.
char glyph_ascii(Glyph glyph);

}  // namespace tk
