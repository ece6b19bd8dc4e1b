// SPDX-License-Identifier: MIT
#pragma once
// Shift-JIS byte classes. The lead-byte ranges are fixed, never taken from the
// system locale: every piece of the program that walks text uses these.

#include <cstddef>
#include <string_view>

namespace sjis {

constexpr bool is_lead_byte(unsigned char b) { return (b >= 0x81 && b <= 0x9F) || (b >= 0xE0 && b <= 0xFC); }

// A byte that may follow a lead byte in a well-formed double-byte character.
constexpr bool is_trail_byte(unsigned char b) { return (b >= 0x40 && b <= 0x7E) || (b >= 0x80 && b <= 0xFC); }

// Two rules for the bytes of the character at `pos`, 1 or 2; every walker of
// text follows one of them. They differ only where a lead byte is followed by
// a byte that cannot end a character.
//
// The text helpers' rule (moji, zenkaku, suuti, cutting to a limit), the
// drill's own definition of a character: a lead byte and whatever byte follows
// it. A lone lead byte at the end is one byte.
constexpr std::size_t char_length(std::string_view text, std::size_t pos) {
  return is_lead_byte(static_cast<unsigned char>(text[pos])) && pos + 1 < text.size() ? 2 : 1;
}

// The screen's rule (drawing, wrapping, the caret): a lead byte pairs only
// with a byte that can end a character, so that bytes read from a file never
// swallow the CR or the character after a stray lead byte.
constexpr std::size_t display_char_length(std::string_view text, std::size_t pos) {
  return is_lead_byte(static_cast<unsigned char>(text[pos])) && pos + 1 < text.size() &&
                 is_trail_byte(static_cast<unsigned char>(text[pos + 1]))
             ? 2
             : 1;
}

// Byte offset at which the character after the first `chars` characters
// starts; text.size() when the text has no more than `chars` characters.
std::size_t char_offset(std::string_view text, std::size_t chars);

// Number of characters, a double-byte character counting as one.
std::size_t char_count(std::string_view text);

// Byte length of the longest prefix of `text` that is at most `max_bytes`
// long and does not end inside a double-byte character.
std::size_t whole_chars_prefix(std::string_view text, std::size_t max_bytes);

}  // namespace sjis
