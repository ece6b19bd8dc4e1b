// SPDX-License-Identifier: MIT
#include "toolkit/terminal/renderer.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <string_view>
#include <utility>

#include "text/sjis.h"

namespace tk::term {

namespace {

int unit_width(const CellScreen& screen, int row, int col) { return screen.pair_at(row, col) ? 2 : 1; }

// "ESC [ parameters m": a set-attributes sequence that can be folded into
// one with others.
bool is_plain_sgr(std::string_view s) {
  if (s.size() < 3 || s.substr(0, 2) != "\x1b[" || s.back() != 'm') return false;
  return s.substr(2, s.size() - 3).find_first_not_of("0123456789;:") == std::string_view::npos;
}

// The pieces one after the other, as a single sequence where they allow it.
std::string joined_sgr(const std::vector<std::string>& pieces) {
  const bool foldable =
      pieces.size() > 1 &&
      std::all_of(pieces.begin(), pieces.end(), [](const std::string& p) { return is_plain_sgr(p); });
  std::string out;
  if (!foldable) {
    for (const std::string& p : pieces) out += p;
    return out;
  }
  out = "\x1b[";
  for (const std::string& p : pieces) {
    if (out.size() > 2) out += ';';
    out.append(p, 2, p.size() - 3);
  }
  return out + 'm';
}

void keep_shorter_or_first(std::string& best, std::string candidate) {
  if (!candidate.empty() && (best.empty() || candidate.size() < best.size())) best = std::move(candidate);
}

// Along one axis, where the screen's first cell falls on the terminal: a
// terminal that holds the whole screen has it centred; a smaller one shows
// the stretch of it around the content, centred on that where there is room.
int screen_origin(int terminal, int screen, int content_start, int content_length) {
  if (terminal >= screen) return (terminal - screen) / 2;
  const int first_shown = content_start - (terminal - content_length) / 2;
  return -std::clamp(first_shown, 0, screen - terminal);
}

const TermChar kBlank{" "};

// Written over a unit's columns first to make the terminal draw them again:
// something other than what they show (a character, or the blank beside a
// double-byte one drawn in one column), for a terminal may skip a character
// written over the same one, ink of a neighbour's glyph and all.
const TermChar& stand_in_for(const TermChar& shown) {
  static const TermChar kUnderline{"_"};
  return shown.bytes == kUnderline.bytes ? kBlank : kUnderline;
}

}  // namespace

Renderer::Renderer(const TerminalDescription& terminal, CellConverter& converter, TerminalSize size,
                   Contrast contrast)
    : terminal_(terminal), converter_(converter), size_(size), palette_(terminal.colours, contrast) {}

void Renderer::resize(TerminalSize size) {
  size_ = size;
  invalidate();
}

int Renderer::top() const { return screen_origin(size_.rows, kScreenRows, content_.top, content_.height); }

int Renderer::left() const {
  return screen_origin(size_.columns, kScreenColumns, content_.left, content_.width);
}

Rect Renderer::drawn_area() const {
  const int rows = std::min(size_.rows, kDrawnCells), columns = std::min(size_.columns, kDrawnCells);
  return {(size_.rows - rows) / 2, (size_.columns - columns) / 2, rows, columns};
}

void Renderer::invalidate() {
  shown_ = false;
  message_shown_ = false;
  pen_.reset();
  row_ = col_ = -1;
  cursor_visible_.reset();
}

void Renderer::set_colours(ColourDepth depth) {
  if (depth == palette_.depth()) return;
  palette_ = Palette(depth, palette_.contrast());
  colour_strings_.clear();
  invalidate();
}

std::string Renderer::frame(const CellScreen& screen, std::optional<CursorPosition> cursor) {
  if (screen.content() != content_) {
    // The screen may stand elsewhere on the terminal now.
    content_ = screen.content();
    invalidate();
  }
  if (too_small()) {
    screen_ = screen;
    cursor_ = cursor;
    return message_shown_ ? std::string() : size_message();
  }
  out_.clear();
  const CellScreen* before = shown_ && screen_ ? &*screen_ : nullptr;
  const Rect area = drawn_area();
  // What lies beyond the drawn part is cleared, once.
  if (!before && (area.height < size_.rows || area.width < size_.columns)) clear_in_default_colours();
  const bool new_margin = !before || before->margin() != screen.margin();
  const int right = left() + kScreenColumns;
  for (int y = area.top; y < area.bottom(); ++y) {
    const int row = y - top();
    if (row < 0 || row >= kScreenRows) {
      if (new_margin) write_margin(y, area.left, area.right(), screen.margin());
      continue;
    }
    if (new_margin) write_margin(y, area.left, left(), screen.margin());
    write_screen_row(before, screen, row);
    if (new_margin) write_margin(y, right, area.right(), screen.margin());
  }
  const bool visible =
      cursor && screen.bounds().contains(cursor->row, cursor->col) &&
      Rect{0, 0, size_.rows, size_.columns}.contains(top() + cursor->row, left() + cursor->col);
  if (visible) {
    move_to(top() + cursor->row, left() + cursor->col);
  } else {
    park_cursor(screen);
  }
  show_cursor(visible);
  screen_ = screen;
  cursor_ = cursor;
  shown_ = true;
  return std::exchange(out_, {});
}

std::string Renderer::repaint() {
  if (!screen_) return {};
  invalidate();
  return frame(*screen_, cursor_);
}

// A hidden cursor still stands somewhere, and some terminals (st) draw the
// cell under it again on their own, which wipes the ink a glyph to its left
// spilled into it. Parked at the start of a row, where nothing is to its
// left, and whose first cell does not spill either, it harms nothing: on
// the row where the frame ended if that will do, as that is the shortest
// move.
void Renderer::park_cursor(const CellScreen& screen) {
  if (row_ >= 0 && !first_cell_spills(screen, row_)) {
    move_to(row_, 0);
    return;
  }
  for (int y = 0; y < size_.rows; ++y) {
    if (!first_cell_spills(screen, y)) {
      move_to(y, 0);
      return;
    }
  }
}

bool Renderer::first_cell_spills(const CellScreen& screen, int y) const {
  if (!drawn_area().contains(y, 0)) return false;  // cleared
  const int row = y - top(), col = -left();
  if (row < 0 || row >= kScreenRows || col < 0) {
    const TermChar margin = converter_.single(screen.margin().byte, screen.margin().glyph);
    return margin.ambiguous && margin.columns == 1;
  }
  // The second half of a character the edge cuts shows as a blank.
  if (screen.at(row, col).part == CellPart::Trail) return false;
  return spills(screen, row, col, unit_width(screen, row, col));
}

// A terminal without an alternate screen keeps the picture once given
// back, and the shell's prompt would come wherever the last change was
// written: the line feed at the last row scrolls a blank line in for it.
std::string Renderer::leave() {
  out_ = terminal_.exit_attributes;
  move_to(size_.rows - 1, 0);
  out_ += '\n';
  invalidate();
  return std::exchange(out_, {});
}

// Drawn in one column though of ambiguous width: a font made for two
// columns spills it over the cells on both sides.
bool Renderer::spills(const CellScreen& screen, int row, int col, int width) const {
  const TermChar tc = term_char(screen, row, col, width);
  return tc.ambiguous && tc.columns == 1;
}

TermChar Renderer::term_char(const CellScreen& screen, int row, int col, int width) const {
  const Cell& cell = screen.at(row, col);
  if (width == 2) return converter_.pair(cell.byte, screen.at(row, col + 1).byte);
  return converter_.single(cell.byte, cell.glyph);
}

// A character that changes is written, and so are its neighbours where it
// is one that spills (frame lines, ■ ○ ※ drawn in one column), in the old
// frame or in the new: no ink of a character that has gone stays behind.
void Renderer::write_screen_row(const CellScreen* before, const CellScreen& screen, int row) {
  std::array<Need, kScreenColumns> needed{};
  bool left_margin = false, right_margin = false;
  const auto mark_unit_at = [&](int col) {
    if (col < 0) {
      left_margin = true;
    } else if (col >= kScreenColumns) {
      right_margin = true;
    } else {
      Need& need =
          needed[static_cast<std::size_t>(screen.at(row, col).part == CellPart::Trail ? col - 1 : col)];
      if (need == Need::Nothing) need = Need::DrawnAgain;
    }
  };
  const auto changed = [&](int col, int width) {
    for (int i = 0; i < width; ++i) {
      if (before->at(row, col + i) != screen.at(row, col + i)) return true;
    }
    return false;
  };
  const auto mark_neighbours_of_changed_spills = [&](const CellScreen& frame) {
    for (int col = 0; col < kScreenColumns;) {
      const int width = unit_width(frame, row, col);
      if (changed(col, width) && spills(frame, row, col, width)) {
        mark_unit_at(col - 1);
        mark_unit_at(col + width);
        // The blank beside a double-byte one drawn in one column takes its
        // ink too, and may be a blank already.
        if (width == 2) needed[static_cast<std::size_t>(col)] = Need::DrawnAgain;
      }
      col += width;
    }
  };
  for (int col = 0; col < kScreenColumns;) {
    const int width = unit_width(screen, row, col);
    needed[static_cast<std::size_t>(col)] = !before || changed(col, width) ? Need::Changed : Need::Nothing;
    col += width;
  }
  if (before) {
    mark_neighbours_of_changed_spills(*before);
    mark_neighbours_of_changed_spills(screen);
  }
  const int y = top() + row;
  if (left_margin && left() > 0) write_margin_again(y, left() - 1, screen.margin());
  write_units(screen, row, needed.data());
  const int right = left() + kScreenColumns;
  if (right_margin && right < size_.columns) write_margin_again(y, right, screen.margin());
}

// The units that are needed and shown, left to right; a run of one
// character in one colour goes out as a run.
void Renderer::write_units(const CellScreen& screen, int row, const Need* needed) {
  const int y = top() + row;
  const int first = std::max(0, -left()), end = std::min(kScreenColumns, size_.columns - left());
  for (int col = 0; col < kScreenColumns;) {
    const int width = unit_width(screen, row, col);
    if (needed[col] == Need::Nothing || col + width <= first || col >= end) {
      col += width;
      continue;
    }
    if (needed[col] == Need::DrawnAgain) write_stand_in(screen, row, col, width);
    if (width == 2) {
      write_pair(screen, row, col);
      col += 2;
      continue;
    }
    const Cell& cell = screen.at(row, col);
    int count = 1;
    while (col + count < end && needed[col + count] == needed[col] && screen.at(row, col + count) == cell &&
           needed[col] == Need::Changed)
      ++count;
    write_run(y, left() + col, cell, term_char(screen, row, col, 1), count);
    col += count;
  }
}

// A double-byte character; one that the terminal's edge cuts shows as a
// blank in the half that is on the terminal.
void Renderer::write_pair(const CellScreen& screen, int row, int col) {
  const int y = top() + row, x = left() + col;
  const Cell& lead = screen.at(row, col);
  const Cell& trail = screen.at(row, col + 1);
  if (x < 0) {
    write_char(y, x + 1, trail, kBlank);
    return;
  }
  if (x + 1 >= size_.columns) {
    write_char(y, x, lead, kBlank);
    return;
  }
  const TermChar tc = converter_.pair(lead.byte, trail.byte);
  write_char(y, x, lead, tc);
  // One column for two cells: a blank fills the other.
  if (tc.columns == 1) write_char(y, x + 1, trail, kBlank);
}

// The terminal columns of a unit that the terminal shows, written over with
// a stand-in, in the unit's own colours.
void Renderer::write_stand_in(const CellScreen& screen, int row, int col, int width) {
  const int y = top() + row;
  const int from = std::max(left() + col, 0), to = std::min(left() + col + width, size_.columns);
  write_run(y, from, screen.at(row, col), stand_in_for(term_char(screen, row, col, width)), to - from);
}

void Renderer::write_margin_again(int y, int x, const Cell& margin) {
  write_run(y, x, margin, stand_in_for(converter_.single(margin.byte, margin.glyph)), 1);
  write_margin(y, x, x + 1, margin);
}

void Renderer::write_margin(int y, int from, int to, const Cell& margin) {
  if (from >= to) return;
  write_run(y, from, margin, converter_.single(margin.byte, margin.glyph), to - from);
}

void Renderer::write_run(int y, int x, const Cell& cell, const TermChar& tc, int count) {
  // A terminal that scrolls once its last cell is written gets none there.
  if (!terminal_.writes_last_column_safely && y == size_.rows - 1 && x + count == size_.columns) --count;
  if (count <= 0) return;
  move_to(y, x);
  use_pen(palette_.pen_for(cell.fg, cell.bg));
  std::string repeated;
  if (tc.bytes.size() == 1 && !tc.ambiguous) repeated = terminal_.repeat(tc.bytes[0], count);
  if (!repeated.empty() && repeated.size() < static_cast<std::size_t>(count)) {
    out_ += repeated;
  } else if (tc.bytes.size() == 1) {
    out_.append(static_cast<std::size_t>(count), tc.bytes[0]);
  } else {
    for (int i = 0; i < count; ++i) out_ += tc.bytes;
  }
  if (!tc.ambiguous) {
    col_ = x + count * tc.columns;
    if (col_ >= size_.columns) col_ = -1;  // at the edge, wrap pending
    return;
  }
  // The terminal may have counted it otherwise: what comes next is placed
  // by an explicit move.
  col_ = -1;
  if (x + 2 * count > size_.columns) row_ = -1;
}

void Renderer::write_char(int y, int x, const Cell& colours, const TermChar& tc) {
  write_run(y, x, colours, tc, 1);
}

void Renderer::move_to(int y, int x) {
  if (row_ == y && col_ == x) return;
  std::string best;
  if (row_ == y) {
    // Along the row: to the column, or right by some, or back to the start.
    best = terminal_.move_to_column(x);
    if (col_ >= 0 && x > col_) keep_shorter_or_first(best, terminal_.move_right(x - col_));
    if (x == 0) keep_shorter_or_first(best, "\r");
  } else if (row_ >= 0 && row_ == y - 1 && x == 0) {
    best = "\r\n";
  }
  if (best.empty()) best = terminal_.move_to(y, x);
  out_ += best;
  row_ = y;
  col_ = x;
}

void Renderer::use_pen(const Pen& pen) {
  if (pen_ == pen) return;
  const bool reset = !pen_ || (pen_->bold && !pen.bold) || (pen_->reverse && !pen.reverse);
  const Pen was = reset ? Pen{} : *pen_;
  if (reset) out_ += terminal_.exit_attributes;
  std::vector<std::string> pieces;
  if (pen.bold && !was.bold) pieces.push_back(terminal_.bold);
  if (pen.reverse && !was.reverse) pieces.push_back(terminal_.reverse);
  if (pen.fg >= 0 && pen.fg != was.fg) pieces.push_back(colour_string(pen.fg, true));
  if (pen.bg >= 0 && pen.bg != was.bg) pieces.push_back(colour_string(pen.bg, false));
  out_ += joined_sgr(pieces);
  pen_ = pen;
}

// Kept once made: a screen has few colours, and filling in terminfo's
// strings is the dearest part of a frame.
const std::string& Renderer::colour_string(int colour, bool foreground) {
  for (const ColourString& known : colour_strings_) {
    if (known.colour == colour && known.foreground == foreground) return known.text;
  }
  colour_strings_.push_back({colour, foreground, new_colour_string(colour, foreground)});
  return colour_strings_.back().text;
}

// Terminfo's strings know only the colours it counts: a 256-colour set the
// terminal turned out to have is set in the standard form.
std::string Renderer::new_colour_string(int colour, bool foreground) const {
  if (palette_.depth() > terminal_.colours) return palette_256_sequence(colour, foreground);
  return foreground ? terminal_.foreground(colour) : terminal_.background(colour);
}

void Renderer::show_cursor(bool visible) {
  if (cursor_visible_ == visible) return;
  out_ += visible ? terminal_.cursor_normal : terminal_.cursor_invisible;
  cursor_visible_ = visible;
}

// The whole terminal blank in its own colours: the attributes are reset
// first, so no background colour is spread.
void Renderer::clear_in_default_colours() {
  out_ += terminal_.exit_attributes + terminal_.clear_screen;
  pen_ = Pen{};
  row_ = col_ = -1;
}

// Centred, each line cut to the terminal's width; it names the least size
// that shows the content area.
std::string Renderer::size_message() {
  const std::string least = std::to_string(content_.width) + "x" + std::to_string(content_.height);
  const std::string lines[] = {"ウィンドウを " + least + " いじょうに", "ひろげてください", "",
                               "Please make the window", "at least " + least};
  invalidate();
  out_.clear();
  clear_in_default_colours();
  constexpr int kLines = static_cast<int>(std::size(lines));
  for (int i = 0; i < kLines; ++i) {
    const int y = (size_.rows - kLines) / 2 + i;
    if (y < 0 || y >= size_.rows) continue;
    const std::string_view whole = lines[i];
    // Shift-JIS: a character's bytes are its columns.
    const std::string_view line =
        whole.substr(0, sjis::whole_chars_prefix(whole, static_cast<std::size_t>(size_.columns)));
    if (line.empty()) continue;
    move_to(y, (size_.columns - static_cast<int>(line.size())) / 2);
    out_ += converter_.text(line);
    col_ = -1;
  }
  // Parked as in a frame; the message has no glyph that spills.
  move_to(std::max(row_, 0), 0);
  show_cursor(false);
  message_shown_ = true;
  return std::exchange(out_, {});
}

}  // namespace tk::term
