// SPDX-License-Identifier: MIT
#include "vt_model.h"

#include <algorithm>

namespace vt {

namespace {

bool in(char32_t c, char32_t lo, char32_t hi) { return c >= lo && c <= hi; }

// Blocks whose characters take two columns in this model, whatever the terminal's setting. The
// fullwidth range stops at U+FF60, so halfwidth katakana such as U+FF71 stay one column wide,
// while the ideographic space U+3000 falls in the second range and takes two.
bool east_asian_wide(char32_t c) {
  return in(c, 0x1100, 0x115F) || in(c, 0x2E80, 0x303E) || in(c, 0x3041, 0x33FF) || in(c, 0x3400, 0x4DBF) ||
         in(c, 0x4E00, 0x9FFF) || in(c, 0xA000, 0xA4CF) || in(c, 0xAC00, 0xD7A3) || in(c, 0xF900, 0xFAFF) ||
         in(c, 0xFE30, 0xFE4F) || in(c, 0xFF00, 0xFF60) || in(c, 0xFFE0, 0xFFE6) || in(c, 0x1F300, 0x1F64F);
}

// Line-drawing letters become box characters: "lqk" reads as the top of a frame, U+250C U+2500
// U+2510. Every other character comes back unchanged, box characters included, so a second pass
// over a translated character does no harm.
char32_t dec_graphics(char32_t c) {
  switch (c) {
    case 'j': return U'\u2518';
    case 'k': return U'\u2510';
    case 'l': return U'\u250C';
    case 'm': return U'\u2514';
    case 'n': return U'\u253C';
    case 'q': return U'\u2500';
    case 't': return U'\u251C';
    case 'u': return U'\u2524';
    case 'v': return U'\u2534';
    case 'w': return U'\u252C';
    case 'x': return U'\u2502';
    default: return c;
  }
}

}  // namespace

// Characters that take one column or two depending on the terminal. The ranges are whole blocks,
// not a table of single characters; Model::width asks here only when the model was built with
// wide_ambiguous.
bool ambiguous_width(char32_t c) {
  return in(c, 0x00A7, 0x00B6) || c == 0x00D7 || c == 0x00F7 || in(c, 0x0391, 0x0451) ||
         in(c, 0x2010, 0x203E) || in(c, 0x2100, 0x23FF) || in(c, 0x2460, 0x24FF) || in(c, 0x2500, 0x26FF) ||
         in(c, 0xE000, 0xF8FF);
}

// The sizes of printed_ and redrawn_ are read from cells_, so cells_ has to be declared before
// them in the class. The scroll region starts as the whole screen.
Model::Model(int rows, int columns, bool wide_ambiguous)
    : rows_(rows),
      columns_(columns),
      wide_ambiguous_(wide_ambiguous),
      cells_(static_cast<std::size_t>(rows * columns)),
      printed_(cells_.size()),
      redrawn_(cells_.size()),
      scroll_bottom_(rows - 1) {}

// Drops what was on the screen instead of reflowing it: a program must redraw everything after a
// resize. The cursor is kept but pulled inside the new size, and the scroll region spans the whole
// screen again.
void Model::resize(int rows, int columns) {
  rows_ = rows;
  columns_ = columns;
  cells_.assign(static_cast<std::size_t>(rows * columns), Cell{});
  // Leaving the alternate screen copies main_cells_ back over cells_, so the saved screen must
  // have the new size too.
  if (alternate_) main_cells_ = cells_;
  printed_.assign(cells_.size(), false);
  redrawn_.assign(cells_.size(), false);
  row_ = std::min(row_, rows - 1);
  col_ = std::min(col_, columns - 1);
  scroll_top_ = 0;
  scroll_bottom_ = rows - 1;
  wrap_pending_ = false;
}

// Reads from the copy of the screen taken when that mark arrived, so later output does not show. A
// mark that has not arrived makes at() throw.
std::u32string Model::mark_cells(std::size_t mark, int row, int col, int count) const {
  std::u32string out;
  for (int i = 0; i < count; ++i) out.push_back(mark_cell(marks_.at(mark), columns_, row, col + i));
  return out;
}

// One element per column: the second half of a two-column character comes out as kContinuation, so
// positions in the result match columns. text() leaves those halves out.
std::u32string Model::cells(int row, int col, int count) const {
  std::u32string out;
  for (int i = 0; i < count; ++i) out.push_back(at(row, col + i));
  return out;
}

// The screen as UTF-8, a newline after every row and trailing blanks kept. Each character is cut
// into six-bit groups: U+3042 gives 0xE3, 0x81, 0x82.
std::string Model::text() const {
  std::string out;
  for (int row = 0; row < rows_; ++row) {
    for (int col = 0; col < columns_; ++col) {
      const char32_t c = at(row, col);
      if (c == kContinuation) continue;
      if (c < 0x80) {
        out.push_back(static_cast<char>(c));
      } else if (c < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (c >> 6)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
      } else if (c < 0x10000) {
        out.push_back(static_cast<char>(0xE0 | (c >> 12)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
      } else {
        out.push_back(static_cast<char>(0xF0 | (c >> 18)));
        out.push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (c & 0x3F)));
      }
    }
    out.push_back('\n');
  }
  return out;
}

int Model::width(char32_t c) const {
  if (east_asian_wide(c)) return 2;
  if (wide_ambiguous_ && ambiguous_width(c)) return 2;
  return 1;
}

// Writes one column with the pen's colours. A two-column character takes two calls, first half
// first, then kContinuation. printed_ notes every write, redrawn_ only writes that change the
// cell, which tells needless output from real changes.
void Model::put_cell(int row, int col, char32_t c) {
  // Writing over half of a two-column character wipes the other half (but
  // the second half of the one being written stands on its own first half).
  const auto wipe = [&](int at_col) {
    cells_[index(row, at_col)].ch = U' ';
    redrawn_[index(row, at_col)] = true;
  };
  // A continuation being written must not wipe the cell to its left: that is its own first half,
  // put there just before.
  if (at(row, col) == kContinuation && col > 0 && c != kContinuation) wipe(col - 1);
  // The cell written over may have been a first half, which leaves its second half orphaned on the
  // right.
  if (col + 1 < columns_ && at(row, col + 1) == kContinuation) wipe(col + 1);
  Cell& cell = cells_[index(row, col)];
  Cell now = pen_;
  now.ch = c;
  if (cell != now) redrawn_[index(row, col)] = true;
  cell = now;
  printed_[index(row, col)] = true;
}

// Blanks columns from `from` up to but not including `to`; both are clamped, so a count running
// past the edge is fine. Blank cells get the default colours, not the pen's.
void Model::erase(int row, int from, int to) {
  from = std::clamp(from, 0, columns_);
  to = std::clamp(to, 0, columns_);
  // A range that begins or ends in the middle of a two-column character would leave half of it
  // standing. The half outside the range becomes a space and keeps its colours.
  if (from < to && at(row, from) == kContinuation && from > 0) cells_[index(row, from - 1)].ch = U' ';
  if (to < columns_ && from < to && at(row, to) == kContinuation) cells_[index(row, to)].ch = U' ';
  for (int col = from; col < to; ++col) cells_[index(row, col)] = Cell{};
}

// Moves down and keeps the column. Only on the region's bottom row does the region scroll; a
// cursor below the region just stops at the last row.
void Model::line_feed() {
  wrap_pending_ = false;
  if (row_ != scroll_bottom_) {
    row_ = std::min(row_ + 1, rows_ - 1);
    return;
  }
  // Top to bottom, so each row is copied up before it is itself overwritten. The region's top row
  // is lost, and the cursor stays on the bottom one.
  for (int row = scroll_top_; row < scroll_bottom_; ++row) {
    std::copy_n(cells_.begin() + static_cast<long>(index(row + 1, 0)), columns_,
                cells_.begin() + static_cast<long>(index(row, 0)));
  }
  erase(scroll_bottom_, 0, columns_);
}

// The letter is translated before its width is taken, since a line piece may be two columns wide
// where the letter is one.
void Model::print(char32_t c) {
  if (graphics_) c = dec_graphics(c);
  const int w = width(c);
  // A two-column character does not split across rows: on 80 columns, one due at column 79 goes to
  // the next row and column 79 stays as it was.
  if (wrap_pending_ || col_ + w > columns_) {
    col_ = 0;
    line_feed();
  }
  put_cell(row_, col_, c);
  if (w == 2) put_cell(row_, col_ + 1, kContinuation);
  // Kept for CSI b, which prints it again.
  last_ = c;
  col_ += w;
  // Filling the last column does not wrap yet. The cursor waits there, and only the next printed
  // character moves to a new row, so the bottom right cell can be filled without scrolling.
  if (col_ >= columns_) {
    col_ = columns_ - 1;
    wrap_pending_ = true;
  }
}

// Carries out every CSI sequence but the plain SGR ones, which feed() hands to sgr(). What it does
// not know goes to unknown_, so a test can see that the program sent something the model cannot
// follow.
void Model::csi(char private_mark, const std::vector<int>& params, char final) {
  // A missing parameter and a zero both mean the default. Positions count from 1 on the wire and
  // from 0 here: "5;10H" goes to row 4, column 9.
  const auto param = [&](std::size_t i, int fallback) {
    return i < params.size() && params[i] > 0 ? params[i] : fallback;
  };
  const int n = param(0, 1);
  const bool plain = private_mark == 0;
  wrap_pending_ = false;
  switch (final) {
    case 'H':
    case 'f':
      row_ = std::clamp(param(0, 1) - 1, 0, rows_ - 1);
      col_ = std::clamp(param(1, 1) - 1, 0, columns_ - 1);
      return;
    case 'A': row_ = std::max(row_ - n, 0); return;
    case 'B': row_ = std::min(row_ + n, rows_ - 1); return;
    case 'C': col_ = std::min(col_ + n, columns_ - 1); return;
    case 'D': col_ = std::max(col_ - n, 0); return;
    case 'G':
    case '`': col_ = std::clamp(n - 1, 0, columns_ - 1); return;
    case 'd': row_ = std::clamp(n - 1, 0, rows_ - 1); return;
    case 'K': {
      // Read directly, not through n: there a missing or zero mode would turn into 1 and erase the
      // wrong side of the cursor.
      const int mode = params.empty() ? 0 : params[0];
      if (mode == 0) erase(row_, col_, columns_);
      if (mode == 1) erase(row_, 0, col_ + 1);
      if (mode == 2) erase(row_, 0, columns_);
      return;
    }
    case 'J': {
      const int mode = params.empty() ? 0 : params[0];
      if (mode == 0) {
        erase(row_, col_, columns_);
        for (int row = row_ + 1; row < rows_; ++row) erase(row, 0, columns_);
      } else if (mode == 1) {
        for (int row = 0; row < row_; ++row) erase(row, 0, columns_);
        erase(row_, 0, col_ + 1);
      } else {
        for (int row = 0; row < rows_; ++row) erase(row, 0, columns_);
      }
      return;
    }
    case 'X': erase(row_, col_, col_ + n); return;
    case 'b':
      for (int i = 0; i < n; ++i) print(last_);
      return;
    case 'r':
      scroll_top_ = std::clamp(param(0, 1) - 1, 0, rows_ - 1);
      scroll_bottom_ = std::clamp(param(1, rows_) - 1, 0, rows_ - 1);
      row_ = col_ = 0;
      return;
    case 'h':
    case 'l':
      if (private_mark == '?') {
        // One sequence may set several modes. Those other than 25 and 1049 are passed over without
        // a note in unknown_.
        for (int mode : params) {
          if (mode == 25) cursor_visible_ = final == 'h';
          if (mode == 1049) use_alternate_screen(final == 'h');
        }
      }
      return;
    case 't':
    case 'n':
      // Plain window requests and status queries change nothing on the screen. With a private mark
      // they are noted as unknown: "?6n" is recorded as "CSI ? n".
      if (plain) return;
      break;
    default: break;
  }
  unknown_.push_back("CSI " + std::string(private_mark ? 1 : 0, private_mark) + " " + final);
}

// As xterm's mode 1049: the cursor saved and a blank screen of its own;
// leaving it shows the main screen as it was, the cursor where it was.
void Model::use_alternate_screen(bool on) {
  // Entering twice must not save again, or the alternate screen would replace the saved main one.
  if (on == alternate_) return;
  alternate_ = on;
  if (on) {
    main_cells_ = cells_;
    main_row_ = row_;
    main_col_ = col_;
    cells_.assign(cells_.size(), Cell{});
  } else {
    cells_ = main_cells_;
    row_ = main_row_;
    col_ = main_col_;
  }
  wrap_pending_ = false;
}

// Changes the pen only; cells take it on when they are next written. Parameters apply from left to
// right, and an unknown one ends the sequence with the earlier ones still in force.
void Model::sgr(const std::vector<int>& params, const std::vector<bool>& colon) {
  const auto colour = [&](std::size_t& i, int& value, bool& rgb) {
    // 5;N or 2;R;G;B, after 38 or 48 (with colons, 2 has an empty colour space first).
    if (i + 1 >= params.size()) return false;
    if (params[i + 1] == 5 && i + 2 < params.size()) {
      value = params[i + 2];
      rgb = false;
      i += 2;
      return true;
    }
    if (params[i + 1] == 2) {
      // "38:2::255:128:0" has an empty colour space, so red stands three places after the 38;
      // "38;2;255;128;0" has it two places after. Both give 0xFF8000.
      const std::size_t first = colon[i + 1] && i + 5 < params.size() ? i + 3 : i + 2;
      if (first + 2 >= params.size()) return false;
      value = params[first] << 16 | params[first + 1] << 8 | params[first + 2];
      rgb = true;
      // Left on the last parameter used, since the loop in sgr() steps past it.
      i = first + 2;
      return true;
    }
    return false;
  };
  if (params.empty()) {
    pen_ = Cell{};
    return;
  }
  for (std::size_t i = 0; i < params.size(); ++i) {
    const int p = params[i];
    if (p == 0) {
      pen_ = Cell{};
    } else if (p == 1) {
      pen_.bold = true;
    } else if (p == 7) {
      pen_.reverse = true;
    } else if (p == 22) {
      pen_.bold = false;
    } else if (p == 27) {
      pen_.reverse = false;
    } else if (p >= 30 && p <= 37) {
      pen_.fg = p - 30, pen_.rgb_fg = false;
    } else if (p >= 90 && p <= 97) {
      // The bright colours follow the eight plain ones: 94 becomes 12.
      pen_.fg = p - 90 + 8, pen_.rgb_fg = false;
    } else if (p >= 40 && p <= 47) {
      pen_.bg = p - 40, pen_.rgb_bg = false;
    } else if (p >= 100 && p <= 107) {
      pen_.bg = p - 100 + 8, pen_.rgb_bg = false;
    } else if (p == 39) {
      pen_.fg = kDefaultColour, pen_.rgb_fg = false;
    } else if (p == 49) {
      pen_.bg = kDefaultColour, pen_.rgb_bg = false;
    } else if (p == 38 && colour(i, pen_.fg, pen_.rgb_fg)) {
    } else if (p == 48 && colour(i, pen_.bg, pen_.rgb_bg)) {
    } else {
      unknown_.push_back("SGR " + std::to_string(p));
      return;
    }
  }
}

// Handles the character after ESC. The state is Ground unless a case opens a longer sequence.
void Model::escape(char c) {
  state_ = State::Ground;
  switch (c) {
    case '[':
      state_ = State::Csi;
      sequence_.clear();
      return;
    case ']':
      state_ = State::String;
      dcs_ = false;
      sequence_.clear();
      return;
    case 'P':
      state_ = State::String;
      dcs_ = true;
      sequence_.clear();
      return;
    case '(': state_ = State::Charset; return;
    case ')':
    case '*':
    case '+':
      state_ = State::Charset;
      // Only the set named after "(" affects graphics_; this tells feed() to swallow the next
      // character without acting on it.
      sequence_ = "other";
      return;
    case '7':
      saved_row_ = row_;
      saved_col_ = col_;
      return;
    case '8':
      row_ = saved_row_;
      col_ = saved_col_;
      wrap_pending_ = false;
      return;
    case '=':
    case '>': return;
    case 'M': row_ = std::max(row_ - 1, 0); return;
    default: unknown_.push_back(std::string("ESC ") + c);
  }
}

// The parser's state lives in the model, so a sequence or a UTF-8 character may be split between
// two calls at any byte.
void Model::feed(std::string_view bytes) {
  for (const char ch : bytes) {
    const auto b = static_cast<unsigned char>(ch);
    switch (state_) {
      case State::Escape: escape(ch); continue;
      case State::Charset:
        if (sequence_ != "other") graphics_ = ch == '0';
        // Cleared so that "other" does not linger and make the next "(" be ignored.
        sequence_.clear();
        state_ = State::Ground;
        continue;
      case State::Csi:
        if (b >= 0x40 && b <= 0x7E) {
          char private_mark = 0;
          std::string body = sequence_;
          if (!body.empty() && (body[0] == '?' || body[0] == '>' || body[0] == '<' || body[0] == '=')) {
            private_mark = body[0];
            body.erase(0, 1);
          }
          std::vector<int> params;
          std::vector<bool> colon;  // the parameter came after a colon
          int value = 0;
          bool any = false, after_colon = false;
          for (char p : body) {
            if (p >= '0' && p <= '9') {
              value = value * 10 + (p - '0');
              any = true;
            } else if (p == ';' || p == ':') {
              params.push_back(any ? value : 0);
              colon.push_back(after_colon);
              after_colon = p == ':';
              value = 0;
              any = false;
            }
          }
          // An empty body gives no parameters at all, which sgr() takes as a reset. Otherwise an
          // empty place counts as zero: "5;" gives 5 and 0.
          if (any || !body.empty()) {
            params.push_back(any ? value : 0);
            colon.push_back(after_colon);
          }
          state_ = State::Ground;
          if (body.find_first_of("!\"#$%&'") != std::string::npos) continue;  // intermediates: resets
          // With a private mark the same final letter is not a colour change and must not touch
          // the pen. Going straight to sgr() also leaves a pending wrap alone, which csi() would
          // cancel.
          if (ch == 'm' && private_mark == 0) {
            sgr(params, colon);
            continue;
          }
          csi(private_mark, params, ch);
        } else {
          sequence_.push_back(ch);
        }
        continue;
      case State::String:
        if (b == 0x1B) {
          // BEL ends an OSC string but is ordinary content in a DCS one.
          state_ = State::StringEscape;
        } else if (b == 0x07 && !dcs_) {
          state_ = State::Ground;
        } else {
          sequence_.push_back(ch);
        }
        continue;
      case State::StringEscape:
        state_ = State::Ground;
        // A DCS string reading "mark" copies the screen as it stands at this point in the output,
        // so a test can look at that moment however much arrives later.
        if (ch == '\\' && dcs_ && sequence_ == "mark") marks_.push_back(cells_);
        continue;
      case State::Ground: break;
    }
    // Each continuation byte adds six bits: 0xE3 leaves 3, 0x81 makes it 0xC1, and 0x82 completes
    // U+3042.
    if (utf8_left_ > 0) {
      if ((b & 0xC0) == 0x80) {
        utf8_ = (utf8_ << 6) | (b & 0x3F);
        if (--utf8_left_ == 0) print(utf8_);
        continue;
      }
      // The character was cut short. It shows as U+FFFD, and the byte that broke it is then
      // handled in its own right.
      utf8_left_ = 0;
      print(U'\uFFFD');
    }
    if (b >= 0xC0) {
      utf8_left_ = b >= 0xF0 ? 3 : b >= 0xE0 ? 2 : 1;
      utf8_ = b & (b >= 0xF0 ? 0x07 : b >= 0xE0 ? 0x0F : 0x1F);
      continue;
    }
    if (b >= 0x80) {
      unknown_.push_back("raw byte " + std::to_string(b));
      continue;
    }
    switch (b) {
      case 0x1B: state_ = State::Escape; break;
      case '\r':
        col_ = 0;
        wrap_pending_ = false;
        break;
      case '\n':
      case 0x0B:
      case 0x0C: line_feed(); break;
      case 0x08:
        col_ = std::max(col_ - 1, 0);
        wrap_pending_ = false;
        break;
      // To the next multiple of 8, held at the last column: on 80 columns, 10 goes to 16 and 75 to
      // 79.
      case '\t': col_ = std::min((col_ / 8 + 1) * 8, columns_ - 1); break;
      case 0x0E:
      case 0x0F: break;
      default:
        if (b < 0x20 || b == 0x7F) {
          unknown_.push_back("control " + std::to_string(b));
        } else {
          print(b);
        }
    }
  }
}

}  // namespace vt
