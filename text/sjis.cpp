// SPDX-License-Identifier: MIT
#include "text/sjis.h"

namespace sjis {

// Walks Shift-JIS text from its start by char_length, because a byte's role depends on the bytes
// before it; offsets, counts and cuts therefore agree on where characters begin.
std::size_t char_offset(std::string_view text, std::size_t chars) {
  std::size_t pos = 0;
  for (; chars > 0 && pos < text.size(); --chars) pos += char_length(text, pos);
  return pos;
}

std::size_t char_count(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); pos += char_length(text, pos)) ++count;
  return count;
}

std::size_t whole_chars_prefix(std::string_view text, std::size_t max_bytes) {
  std::size_t pos = 0;
  // With max_bytes 3 and a double-byte character at 2, 2 + 2 exceeds 3 and the prefix stays 2.
  while (pos < text.size() && pos + char_length(text, pos) <= max_bytes) {
    pos += char_length(text, pos);
  }
  return pos;
}

}  // namespace sjis
