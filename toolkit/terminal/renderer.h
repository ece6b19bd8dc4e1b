// SPDX-License-Identifier: MIT
#pragma once
// Puts the cell screen on the terminal. The renderer is the only writer of
// the screen's cells, so it knows what the terminal shows; each frame is the
// bytes that bring the terminal from that to the new screen, and nothing
// else. It never erases with a background colour, never scrolls and never
// moves lines: every cell it changes it writes itself.

#include <optional>
#include <string>
#include <vector>

#include "toolkit/cell_screen.h"
#include "toolkit/terminal/colours.h"
#include "toolkit/terminal/terminal_description.h"
#include "toolkit/terminal/terminal_text.h"

namespace tk::term {

struct TerminalSize {
  int rows = 0, columns = 0;
  bool operator==(const TerminalSize&) const = default;
};

class Renderer {
 public:
  Renderer(const TerminalDescription& terminal, CellConverter& converter, TerminalSize size);

  // A new size: the screen stands centred in it, and is painted afresh.
  void resize(TerminalSize size);
  TerminalSize size() const { return size_; }
  bool too_small() const { return size_.rows < kScreenRows || size_.columns < kScreenColumns; }
  // Where the screen's top left cell is on the terminal.
  int top() const { return (size_.rows - kScreenRows) / 2; }
  int left() const { return (size_.columns - kScreenColumns) / 2; }

  // Forgets what the terminal shows: the next frame paints every cell.
  void invalidate();

  // The bytes that make the terminal show `screen`, with the cursor at
  // `cursor` or hidden. Empty while the terminal is too small; the screen is
  // kept for when it is large enough.
  std::string frame(const CellScreen& screen, std::optional<CursorPosition> cursor);
  // The last screen again, every cell of it.
  std::string repaint();
  // The terminal cleared, with a message asking for a larger window.
  std::string size_message();

 private:
  struct Unit;  // one character of a row: a cell, or the two of a double-byte one

  void write_screen_row(const CellScreen* before, const CellScreen& screen, int row);
  void write_units(const CellScreen& screen, int row, const bool* needed);
  void write_margin(int y, int from, int to, const Cell& margin);
  void write_run(int y, int x, const Cell& cell, const TermChar& tc, int count);
  void write_char(int y, int x, const Cell& colours, const TermChar& tc);
  void move_to(int y, int x);
  void use_pen(const Pen& pen);
  const std::string& colour_string(int colour, bool foreground);
  void show_cursor(bool visible);
  bool spills(const Cell& cell) const;
  TermChar term_char(const CellScreen& screen, int row, int col, int width) const;

  const TerminalDescription& terminal_;
  CellConverter& converter_;
  TerminalSize size_;
  std::optional<CellScreen> screen_;  // the last screen given
  std::optional<CursorPosition> cursor_;
  bool shown_ = false;  // the terminal shows it; otherwise its cells are unknown
  // The terminal's state as the bytes so far leave it; none: unknown.
  std::optional<Pen> pen_;
  int row_ = -1, col_ = -1;
  std::optional<bool> cursor_visible_;
  struct ColourString {
    int colour;
    bool foreground;
    std::string text;
  };
  std::vector<ColourString> colour_strings_;
  std::string out_;
};

}  // namespace tk::term
