// SPDX-License-Identifier: MIT
#include "toolkit/text_layout.h"

#include <algorithm>

namespace tk {

int display_width(std::string_view text) {
  int width = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = display_char_length(text, i);
    width += static_cast<int>(n);
    i += n;
  }
  return width;
}

int centred_column(int left, int width, std::string_view text) {
  return left + std::max(0, (width - display_width(text)) / 2);
}

std::size_t previous_char(std::string_view text, std::size_t pos, std::size_t from) {
  std::size_t previous = from;
  for (std::size_t i = from; i < pos; i += char_step(text, i)) previous = i;
  return previous;
}

std::size_t char_step(std::string_view text, std::size_t pos) {
  const std::size_t brk = line_break_length(text, pos);
  return brk != 0 ? brk : display_char_length(text, pos);
}

std::size_t line_break_length(std::string_view text, std::size_t pos) {
  if (pos >= text.size() || text[pos] != '\r') return 0;
  return pos + 1 < text.size() && text[pos + 1] == '\n' ? 2 : 1;
}

namespace {

// The line that begins at `begin`: up to the next break, or as much as fits.
// It depends on the text from `begin` on alone, so wrapping can start again
// at any line.
LineSpan wrap_line(std::string_view text, std::size_t begin, int width) {
  std::size_t pos = begin;
  std::size_t last_break = begin;  // the last byte the line may wrap at, begin for none
  bool previous_double = false;
  int column = 0;
  while (pos < text.size() && line_break_length(text, pos) == 0) {
    const std::size_t n = display_char_length(text, pos);
    const bool is_double = n == 2;
    if (is_double && previous_double) last_break = pos;
    if (column + static_cast<int>(n) > width && pos > begin) {
      const std::size_t cut = last_break > begin ? last_break : pos;
      return {begin, cut, cut};
    }
    column += static_cast<int>(n);
    pos += n;
    if (text[pos - n] == ' ') last_break = pos;
    previous_double = is_double;
  }
  return {begin, pos, pos + line_break_length(text, pos)};
}

bool ends_with_break(std::string_view text) {
  return !text.empty() && (text.back() == '\r' || text.ends_with("\r\n"));
}

// Text ending with a break has an empty last line for the caret.
void add_line_after_final_break(std::string_view text, std::vector<LineSpan>& lines) {
  if (ends_with_break(text)) lines.push_back({text.size(), text.size(), text.size()});
}

}  // namespace

std::vector<LineSpan> wrap_lines(std::string_view text, int width) {
  std::vector<LineSpan> lines;
  std::size_t pos = 0;
  do {
    lines.push_back(wrap_line(text, pos, width));
    pos = lines.back().next;
  } while (pos < text.size());
  add_line_after_final_break(text, lines);
  return lines;
}

namespace {

// A line as an offset from the text's end, and back: the one form is its own
// inverse.
LineSpan from_end(const LineSpan& line, std::size_t size) {
  return {size - line.begin, size - line.end, size - line.next};
}

}  // namespace

WrappedLines::WrappedLines(std::string_view text, int width) : width_(width) { reset(text); }

void WrappedLines::reset(std::string_view text) {
  size_ = text.size();
  head_ = wrap_lines(text, width_);
  tail_.clear();
}

LineSpan WrappedLines::operator[](std::size_t line) const {
  if (line < head_.size()) return head_[line];
  return from_end(tail_[tail_.size() - 1 - (line - head_.size())], size_);
}

std::size_t WrappedLines::line_of(std::size_t offset) const {
  // The first line that begins after the offset, and the one before it.
  std::size_t low = 0, high = count();
  while (low < high) {
    const std::size_t mid = low + (high - low) / 2;
    if ((*this)[mid].begin <= offset) {
      low = mid + 1;
    } else {
      high = mid;
    }
  }
  return low == 0 ? 0 : low - 1;
}

void WrappedLines::split_at(std::size_t line) {
  while (head_.size() > line) {
    tail_.push_back(from_end(head_.back(), size_));
    head_.pop_back();
  }
  while (head_.size() < line) {
    head_.push_back(from_end(tail_.back(), size_));
    tail_.pop_back();
  }
}

void WrappedLines::replaced(std::string_view text, std::size_t pos, std::size_t inserted) {
  // A line reads the text up to the character that no longer fits on it,
  // and one byte past that to know its length; that character begins at
  // most two lines further on. So the lines more than three before the one
  // the edit begins on read nothing it changed, and stay.
  const std::size_t edited = line_of(pos);
  split_at(edited > 3 ? edited - 3 : 0);
  std::size_t begin = head_.empty() ? 0 : head_.back().next;
  // Past the edit point every line now stands where the edit moved it: the
  // old lines that began before the end of the replaced bytes go.
  size_ = text.size();
  const auto drop_tail_before = [this](std::size_t offset) {
    while (!tail_.empty() && tail_begin() < offset) tail_.pop_back();
  };
  drop_tail_before(pos + inserted);
  for (;;) {
    drop_tail_before(begin);
    // Back in step: a line begins where an old one began, on the same text.
    if (begin < text.size() && !tail_.empty() && tail_begin() == begin) break;
    head_.push_back(wrap_line(text, begin, width_));
    begin = head_.back().next;
    if (begin >= text.size()) {
      tail_.clear();
      add_line_after_final_break(text, head_);
      break;
    }
  }
}

}  // namespace tk
