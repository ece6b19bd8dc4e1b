// SPDX-License-Identifier: MIT
#pragma once
// A small model of a VT100/xterm screen for the terminal tests: it
// interprets what the backend writes and holds the resulting cells, their
// colours and attributes, the alternate screen (xterm's mode 1049) apart
// from the main one, with a choice of how wide characters of
// ambiguous width are drawn. Erasing leaves the terminal's own colours, as
// a terminal without background-colour erase does. Sequences it does not
// know are recorded, so a test can insist there are none.

#include <string>
#include <string_view>
#include <vector>

namespace vt {

// The second column of a two-column character.
inline constexpr char32_t kContinuation = 0;
// The terminal's own colour, as after a reset or an erase.
inline constexpr int kDefaultColour = -1;

struct Cell {
  char32_t ch = U' ';
  int fg = kDefaultColour, bg = kDefaultColour;  // as set: 0-255, or 24-bit values with `rgb`
  bool rgb_fg = false, rgb_bg = false;
  bool bold = false, reverse = false;
  bool operator==(const Cell&) const = default;
};

// The ambiguous-width characters a Japanese terminal may draw two columns
// wide (not all of them, but all the program can produce).
bool ambiguous_width(char32_t c);

class Model {
 public:
  Model(int rows, int columns, bool wide_ambiguous);

  void feed(std::string_view bytes);
  // Blank screen of the new size, as after a resize that the program then
  // repaints.
  void resize(int rows, int columns);

  char32_t at(int row, int col) const { return cells_[index(row, col)].ch; }
  const Cell& cell(int row, int col) const { return cells_[index(row, col)]; }
  int rows() const { return rows_; }
  // Cells [col, col + count) of a row.
  std::u32string cells(int row, int col, int count) const;
  // The whole screen as text, continuation cells left out.
  std::string text() const;
  bool cursor_visible() const { return cursor_visible_; }
  int cursor_row() const { return row_; }
  int cursor_column() const { return col_; }
  // Whether the alternate screen (mode 1049) is shown.
  bool alternate_screen() const { return alternate_; }
  // Screens captured at every "ESC P mark ESC \" the program wrote.
  const std::vector<std::vector<Cell>>& marks() const { return marks_; }
  const std::vector<std::string>& unknown() const { return unknown_; }
  // Whether a character was printed on the cell since the last call of
  // forget_printed().
  bool printed(int row, int col) const { return printed_[index(row, col)]; }
  // Whether a character other than the cell's own, or in other colours, was
  // printed on it since then: what a terminal that skips a character written
  // over the same one draws again.
  bool redrawn(int row, int col) const { return redrawn_[index(row, col)]; }
  void forget_printed() {
    printed_.assign(printed_.size(), false);
    redrawn_.assign(redrawn_.size(), false);
  }
  int columns() const { return columns_; }

  // Cells [col, col + count) of a row of the n-th captured screen.
  std::u32string mark_cells(std::size_t mark, int row, int col, int count) const;
  static char32_t mark_cell(const std::vector<Cell>& screen, int columns, int row, int col) {
    return screen[static_cast<std::size_t>(row * columns + col)].ch;
  }

 private:
  std::size_t index(int row, int col) const { return static_cast<std::size_t>(row * columns_ + col); }
  int width(char32_t c) const;
  void print(char32_t c);
  void put_cell(int row, int col, char32_t c);
  void erase(int row, int from, int to);  // [from, to)
  void line_feed();
  void csi(char private_mark, const std::vector<int>& params, char final);
  void sgr(const std::vector<int>& params, const std::vector<bool>& colon);
  void escape(char c);
  void use_alternate_screen(bool on);

  int rows_, columns_;
  bool wide_ambiguous_;
  std::vector<Cell> cells_;
  Cell pen_;  // the attributes printing takes
  std::vector<bool> printed_, redrawn_;
  int row_ = 0, col_ = 0;
  bool wrap_pending_ = false;
  int saved_row_ = 0, saved_col_ = 0;
  int scroll_top_ = 0, scroll_bottom_;
  bool graphics_ = false;  // DEC line drawing in G0
  bool cursor_visible_ = true;
  bool alternate_ = false;
  std::vector<Cell> main_cells_;  // while the alternate screen is shown
  int main_row_ = 0, main_col_ = 0;
  char32_t last_ = U' ';
  std::vector<std::vector<Cell>> marks_;
  std::vector<std::string> unknown_;

  // Parser state across feeds.
  enum class State { Ground, Escape, Charset, Csi, String, StringEscape } state_ = State::Ground;
  std::string sequence_;
  bool dcs_ = false;
  char32_t utf8_ = 0;
  int utf8_left_ = 0;
};

}  // namespace vt
