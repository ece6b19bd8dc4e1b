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

bool is_pair_at(const CellScreen& screen, int row, int col) {
  return screen.at(row, col).part == CellPart::Lead && col + 1 < screen.columns() &&
         screen.at(row, col + 1).part == CellPart::Trail;
}

int unit_width(const CellScreen& screen, int row, int col) { return is_pair_at(screen, row, col) ? 2 : 1; }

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

constexpr std::string_view kSizeMessage[] = {"ウィンドウを 80x25 いじょうに", "ひろげてください", "",
                                             "Please make the window", "at least 80x25"};

}  // namespace

Renderer::Renderer(const TerminalDescription& terminal, CellConverter& converter, TerminalSize size)
    : terminal_(terminal), converter_(converter), size_(size) {}

void Renderer::resize(TerminalSize size) {
  size_ = size;
  invalidate();
}

void Renderer::invalidate() {
  shown_ = false;
  pen_.reset();
  row_ = col_ = -1;
  cursor_visible_.reset();
}

std::string Renderer::frame(const CellScreen& screen, std::optional<CursorPosition> cursor) {
  out_.clear();
  const CellScreen* before = shown_ && screen_ ? &*screen_ : nullptr;
  if (too_small()) {
    screen_ = screen;
    cursor_ = cursor;
    shown_ = false;
    return {};
  }
  const bool new_margin = !before || before->margin() != screen.margin();
  const int right = left() + kScreenColumns;
  for (int y = 0; y < size_.rows; ++y) {
    const int row = y - top();
    if (row < 0 || row >= kScreenRows) {
      if (new_margin) write_margin(y, 0, size_.columns, screen.margin());
      continue;
    }
    if (new_margin) write_margin(y, 0, left(), screen.margin());
    write_screen_row(before, screen, row);
    if (new_margin) write_margin(y, right, size_.columns, screen.margin());
  }
  const bool visible = cursor && screen.bounds().contains(cursor->row, cursor->col);
  if (visible) move_to(top() + cursor->row, left() + cursor->col);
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

bool Renderer::spills(const Cell& cell) const {
  return cell.part == CellPart::Single && converter_.single(cell.byte, cell.glyph).ambiguous;
}

TermChar Renderer::term_char(const CellScreen& screen, int row, int col, int width) const {
  const Cell& cell = screen.at(row, col);
  if (width == 2) return converter_.pair(cell.byte, screen.at(row, col + 1).byte);
  return converter_.single(cell.byte, cell.glyph);
}

// A cell that changes is written, and so are its neighbours where a glyph
// of ambiguous width drawn in one column (a frame line in a font made for
// two) could have spilled over into them or could spill now: no ink of a
// character that has gone stays behind.
void Renderer::write_screen_row(const CellScreen* before, const CellScreen& screen, int row) {
  std::array<bool, kScreenColumns> needed{};
  bool left_margin = false, right_margin = false;
  const auto mark_unit_at = [&](int col) {
    if (col < 0) {
      left_margin = true;
    } else if (col >= kScreenColumns) {
      right_margin = true;
    } else {
      needed[static_cast<std::size_t>(screen.at(row, col).part == CellPart::Trail ? col - 1 : col)] = true;
    }
  };
  for (int col = 0; col < kScreenColumns;) {
    const int width = unit_width(screen, row, col);
    bool changed = !before;
    for (int i = 0; i < width && !changed; ++i) changed = before->at(row, col + i) != screen.at(row, col + i);
    if (changed) {
      needed[static_cast<std::size_t>(col)] = true;
      if (before && width == 1 && (spills(before->at(row, col)) || spills(screen.at(row, col)))) {
        mark_unit_at(col - 1);
        mark_unit_at(col + 1);
      }
    }
    col += width;
  }
  const int y = top() + row;
  if (left_margin && left() > 0) write_margin(y, left() - 1, left(), screen.margin());
  write_units(screen, row, needed.data());
  const int right = left() + kScreenColumns;
  if (right_margin && right < size_.columns) write_margin(y, right, right + 1, screen.margin());
}

// The units that are needed, left to right; a run of one character in one
// colour goes out as a run.
void Renderer::write_units(const CellScreen& screen, int row, const bool* needed) {
  const int y = top() + row;
  for (int col = 0; col < kScreenColumns;) {
    const int width = unit_width(screen, row, col);
    if (!needed[col]) {
      col += width;
      continue;
    }
    const Cell& cell = screen.at(row, col);
    const TermChar tc = term_char(screen, row, col, width);
    if (width == 2) {
      write_char(y, left() + col, cell, tc);
      // One column for two cells: a blank fills the other.
      if (tc.columns == 1) write_char(y, left() + col + 1, screen.at(row, col + 1), TermChar{" "});
      col += 2;
      continue;
    }
    int count = 1;
    while (col + count < kScreenColumns && needed[col + count] && screen.at(row, col + count) == cell)
      ++count;
    write_run(y, left() + col, cell, tc, count);
    col += count;
  }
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
  use_pen(pen_for(cell.fg, cell.bg, terminal_.colours));
  std::string repeated;
  if (tc.bytes.size() == 1 && !tc.ambiguous) repeated = terminal_.repeat(tc.bytes[0], count);
  if (!repeated.empty() && repeated.size() < static_cast<std::size_t>(count)) {
    out_ += repeated;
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
  colour_strings_.push_back(
      {colour, foreground, foreground ? terminal_.foreground(colour) : terminal_.background(colour)});
  return colour_strings_.back().text;
}

void Renderer::show_cursor(bool visible) {
  if (cursor_visible_ == visible) return;
  out_ += visible ? terminal_.cursor_normal : terminal_.cursor_invisible;
  cursor_visible_ = visible;
}

std::string Renderer::size_message() {
  invalidate();
  out_ = terminal_.exit_attributes + terminal_.clear_screen;
  pen_ = Pen{};
  constexpr int kLines = static_cast<int>(std::size(kSizeMessage));
  for (int i = 0; i < kLines; ++i) {
    const int y = (size_.rows - kLines) / 2 + i;
    if (y < 0 || y >= size_.rows) continue;
    // Shift-JIS: a character's bytes are its columns.
    const std::string_view line = kSizeMessage[i].substr(
        0, sjis::whole_chars_prefix(kSizeMessage[i], static_cast<std::size_t>(size_.columns)));
    if (line.empty()) continue;
    move_to(y, (size_.columns - static_cast<int>(line.size())) / 2);
    out_ += converter_.text(line);
    col_ = -1;
  }
  show_cursor(false);
  // Nothing of the screen is on the terminal now.
  shown_ = false;
  return std::exchange(out_, {});
}

}  // namespace tk::term
