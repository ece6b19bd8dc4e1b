#pragma once
// A small model of a VT100/xterm screen for the pseudo-terminal tests: it
// interprets what the backend writes and holds the resulting cells, with a
// choice of how wide characters of ambiguous width are drawn. Sequences it
// does not know are recorded, so a test can insist there are none.

#include <string>
#include <string_view>
#include <vector>

namespace vt {

// The second column of a two-column character.
inline constexpr char32_t kContinuation = 0;

class Model {
 public:
  Model(int rows, int columns, bool wide_ambiguous);

  void feed(std::string_view bytes);
  // Blank screen of the new size, as after a resize that the program then
  // repaints.
  void resize(int rows, int columns);

  char32_t at(int row, int col) const { return cells_[index(row, col)]; }
  // Cells [col, col + count) of a row.
  std::u32string cells(int row, int col, int count) const;
  // The whole screen as text, continuation cells left out.
  std::string text() const;
  bool cursor_visible() const { return cursor_visible_; }
  // Screens captured at every "ESC P mark ESC \" the program wrote.
  const std::vector<std::vector<char32_t>>& marks() const { return marks_; }
  const std::vector<std::string>& unknown() const { return unknown_; }
  int columns() const { return columns_; }

  static char32_t mark_cell(const std::vector<char32_t>& screen, int columns, int row, int col) {
    return screen[static_cast<std::size_t>(row * columns + col)];
  }

 private:
  std::size_t index(int row, int col) const { return static_cast<std::size_t>(row * columns_ + col); }
  int width(char32_t c) const;
  void print(char32_t c);
  void put_cell(int row, int col, char32_t c);
  void erase(int row, int from, int to);  // [from, to)
  void line_feed();
  void csi(char private_mark, const std::vector<int>& params, char final);
  void escape(char c);

  int rows_, columns_;
  bool wide_ambiguous_;
  std::vector<char32_t> cells_;
  int row_ = 0, col_ = 0;
  bool wrap_pending_ = false;
  int saved_row_ = 0, saved_col_ = 0;
  int scroll_top_ = 0, scroll_bottom_;
  bool graphics_ = false;  // DEC line drawing in G0
  bool cursor_visible_ = true;
  char32_t last_ = U' ';
  std::vector<std::vector<char32_t>> marks_;
  std::vector<std::string> unknown_;

  // Parser state across feeds.
  enum class State { Ground, Escape, Charset, Csi, String, StringEscape } state_ = State::Ground;
  std::string sequence_;
  bool dcs_ = false;
  char32_t utf8_ = 0;
  int utf8_left_ = 0;
};

}  // namespace vt
