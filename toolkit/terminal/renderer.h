// SPDX-License-Identifier: MIT
#pragma once
// Puts the cell screen on the terminal. The renderer is the only writer of
// the screen's cells, so it knows what the terminal shows; each frame is the
// bytes that bring the terminal from that to the new screen, and nothing
// else. It never erases with a background colour, never scrolls and never
// moves lines: every cell it changes it writes itself.
//
// A terminal larger than the screen shows it centred on the desktop, drawn
// as far as kDrawnCells around it; a smaller one shows a terminal-sized part
// of the screen that holds the screen's content area, centred on it where
// there is room. Only a terminal too small for the content area shows,
// instead, a message asking for a larger one.

#include <optional>
#include <string>
#include <vector>

#include "toolkit/cell_screen.h"
#include "toolkit/terminal/colours.h"
#include "toolkit/terminal/terminal_description.h"
#include "toolkit/terminal/terminal_size.h"
#include "toolkit/terminal/terminal_text.h"

namespace tk::term {

// How many rows and columns of a terminal are drawn at most, the screen in
// their middle; beyond them the terminal is only cleared, in its own
// colours. Any desktop a person can see fits, and a repaint stays a
// bounded piece of work however large the terminal says it is.
inline constexpr int kDrawnCells = 1000;

class Renderer {
 public:
  // The screen's colours go out as designed, or raised to kLegibleContrast.
  Renderer(const TerminalDescription& terminal, CellConverter& converter, TerminalSize size,
           Contrast contrast = Contrast::AsDesigned);

  // A new size: the screen is painted afresh in it.
  void resize(TerminalSize size);
  TerminalSize size() const { return size_; }
  // The terminal cannot show the last screen's content area whole.
  bool too_small() const { return size_.rows < content_.height || size_.columns < content_.width; }
  // Where the screen's top left cell is on the terminal; negative where the
  // terminal shows the screen from further in.
  int top() const;
  int left() const;
  // The part of the terminal that is drawn: all of it, up to kDrawnCells
  // each way round the screen.
  Rect drawn_area() const;

  // Forgets what the terminal shows: the next frame paints every cell.
  void invalidate();

  // The colours the terminal shows: at first as its description says, then
  // as it turns out. A change has the next frame paint every cell.
  ColourDepth colours() const { return palette_.depth(); }
  void set_colours(ColourDepth depth);

  // The bytes that make the terminal show `screen`, with the cursor at
  // `cursor` or hidden. While the terminal is too small for the screen's
  // content area, they are the message asking for a larger one, and then
  // nothing; the screen is kept for when it is large enough.
  std::string frame(const CellScreen& screen, std::optional<CursorPosition> cursor);
  // The last screen again, every cell of it (or the message).
  std::string repaint();
  // The bytes that leave the cursor where a program that comes next can
  // write: at the start of a fresh line below the last row, in the
  // terminal's own colours. Forgets what the terminal shows.
  std::string leave();

 private:
  void write_screen_row(const CellScreen* before, const CellScreen& screen, int row);
  // What a unit of a row needs: nothing, writing as it changed, or
  // drawing again as it is, beside a glyph that spills.
  enum class Need : unsigned char { Nothing, Changed, DrawnAgain };
  void write_units(const CellScreen& screen, int row, const Need* needed);
  void write_stand_in(const CellScreen& screen, int row, int col, int width);
  void write_margin_again(int y, int x, const Cell& margin);
  void write_pair(const CellScreen& screen, int row, int col);
  void write_margin(int y, int from, int to, const Cell& margin);
  void write_run(int y, int x, const Cell& cell, const TermChar& tc, int count);
  void write_char(int y, int x, const Cell& colours, const TermChar& tc);
  void move_to(int y, int x);
  void use_pen(const Pen& pen);
  void clear_in_default_colours();
  const std::string& colour_string(int colour, bool foreground);
  std::string new_colour_string(int colour, bool foreground) const;
  void show_cursor(bool visible);
  void park_cursor(const CellScreen& screen);
  bool first_cell_spills(const CellScreen& screen, int y) const;
  bool spills(const CellScreen& screen, int row, int col, int width) const;
  TermChar term_char(const CellScreen& screen, int row, int col, int width) const;
  std::string size_message();

  const TerminalDescription& terminal_;
  CellConverter& converter_;
  TerminalSize size_;
  Palette palette_;
  Rect content_{0, 0, kScreenRows, kScreenColumns};  // the last screen's
  std::optional<CellScreen> screen_;                 // the last screen given
  std::optional<CursorPosition> cursor_;
  bool shown_ = false;          // the terminal shows it; otherwise its cells are unknown
  bool message_shown_ = false;  // the terminal shows the message asking for more room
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
