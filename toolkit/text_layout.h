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

// Where `text` starts to stand centred in `width` columns from `left`; at
// `left` if it does not fit.
int centred_column(int left, int width, std::string_view text);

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
// fall back in step with the old ones. The lines past the last edit are held
// by their distance from the text's end, which an edit before them leaves as
// it is: an edit costs the lines it wraps again and the lines between it and
// the edit before, however long the text, and typing at one place costs the
// same at any length.
class WrappedLines {
 public:
  WrappedLines(std::string_view text, int width);

  std::size_t count() const { return head_.size() + tail_.size(); }
  LineSpan operator[](std::size_t line) const;
  // The line a byte offset lies on: an offset at the start of a wrapped
  // line belongs to that line, not to the end of the one before.
  std::size_t line_of(std::size_t offset) const;

  void reset(std::string_view text);
  // `text` is the text after bytes at `pos` have been replaced by
  // `inserted` bytes; its length tells how many went.
  void replaced(std::string_view text, std::size_t pos, std::size_t inserted);

 private:
  // Moves lines across the edit point until `line` lines lie before it.
  void split_at(std::size_t line);
  // Where the first line past the edit point begins; only with one there.
  std::size_t tail_begin() const { return size_ - tail_.back().begin; }

  int width_;
  std::size_t size_ = 0;        // of the text, as the last edit left it
  std::vector<LineSpan> head_;  // the lines before the edit point, as they are
  std::vector<LineSpan> tail_;  // the lines past it, last line first, as offsets from the text's end
};

}  // namespace tk
