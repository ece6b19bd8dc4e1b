// SPDX-License-Identifier: MIT
#pragma once
// How Shift-JIS text lies on the cell screen: character lengths as the
// screen sees them, and the lines of a wrapping text box.

#include <cstddef>
#include <string_view>
#include <vector>

#include "text/sjis.h"

namespace tk {

// Bytes of the character at `pos` as drawn, each byte a column: the screen's
// rule for where a character ends.
using sjis::display_char_length;

// Columns `text` takes on the screen.
int display_width(std::string_view text);

// Bytes from `pos` to the next caret position: a line break (CR LF counts
// as one) or a character.
std::size_t char_step(std::string_view text, std::size_t pos);

// Start of the caret position before `pos`, found by walking from `from`,
// a caret position at or before it (0, or the start of a line).
std::size_t previous_char(std::string_view text, std::size_t pos, std::size_t from = 0);

// Bytes of a line break at `pos`: 2 for CR LF, 1 for a CR, 0 otherwise (a
// line feed on its own is no break: it is part of the line).
std::size_t line_break_length(std::string_view text, std::size_t pos);

struct LineSpan {
  std::size_t begin = 0;  // first byte of the line
  std::size_t end = 0;    // one past its last byte shown (before any break)
  std::size_t next = 0;   // where the following line begins
  bool operator==(const LineSpan&) const = default;
};

// The lines of a box `width` columns wide: a CR (or CR LF) ends a line; a
// longer line wraps after its last space that fits or between two
// double-byte characters, and only where neither exists at the edge. A
// double-byte character is never split. There is always at least one line.
std::vector<LineSpan> wrap_lines(std::string_view text, int width);

// The wrapped lines of a text that is edited in place, kept in step with it:
// an edit wraps again only the lines from a little before it to where they
// fall back in step with the old ones, and moves the rest.
class WrappedLines {
 public:
  WrappedLines(std::string_view text, int width) : width_(width), lines_(wrap_lines(text, width)) {}

  const std::vector<LineSpan>& lines() const { return lines_; }
  // The line a byte offset lies on: an offset at the start of a wrapped
  // line belongs to that line, not to the end of the one before.
  std::size_t line_of(std::size_t offset) const;

  void reset(std::string_view text) { lines_ = wrap_lines(text, width_); }
  // `text` is the text after the `removed` bytes at `pos` have been
  // replaced by `inserted` bytes.
  void replaced(std::string_view text, std::size_t pos, std::size_t removed, std::size_t inserted);

 private:
  int width_;
  std::vector<LineSpan> lines_;
};

}  // namespace tk
