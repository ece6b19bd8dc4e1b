// SPDX-License-Identifier: MIT
#include "text/encoding.h"

#include <iconv.h>
#include <langinfo.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstring>
#include <iterator>

namespace encoding {

// Gives the byte length of the character at the start of `text`, or 0 if the bytes there are not
// well-formed UTF-8. `text` must not be empty, as its first byte is read before any check of the
// size. The leads C0 and C1, which could only begin overlong forms, and F5 and up fall to the last
// branch.
std::size_t utf8_length(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  std::size_t length = 0;
  std::uint32_t code = 0;
  if (lead >= 0xC2 && lead <= 0xDF) {
    length = 2;
    code = lead & 0x1Fu;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    length = 3;
    code = lead & 0x0Fu;
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    length = 4;
    code = lead & 0x07u;
  } else {
    return 0;
  }
  if (text.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return 0;
    // Each continuation byte adds six bits: E3 81 82 goes from 0x3 to 0xC1 to 0x3042, which is あ.
    code = (code << 6) | (byte(i) & 0x3Fu);
  }
  // Indexed by length, the least code that needs that many bytes. E0 80 AF decodes to 0x2F, below
  // 0x800, so it is refused as overlong; ED A0 80 gives the surrogate 0xD800 and is refused as
  // well.
  constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

namespace {

// The code point of a well-formed character.
std::uint32_t code_point(std::string_view character) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(character[i]); };
  // Indexed by the character's length, 1 to 4. There is no check here, so the caller must have
  // measured the character with utf8_length first.
  constexpr unsigned char kLeadBits[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
  std::uint32_t code = byte(0) & kLeadBits[character.size()];
  for (std::size_t i = 1; i < character.size(); ++i) code = (code << 6) | (byte(i) & 0x3Fu);
  return code;
}

// Characters that are not seen as themselves: C0, DEL and C1, and those
// that show nothing or change how the text around them is shown, so that a
// name could hide in them or disguise another (U+202E turns the text after
// it around, U+200B is a space of no width): Unicode's format characters,
// the line and paragraph separators, the Hangul fillers, the variation
// selectors and the tags.
bool is_hidden(std::string_view character) {
  struct Range {
    std::uint32_t first, last;
  };
  // Both ends of a range belong to it; a single code point has the same first and last.
  constexpr Range kHidden[] = {
      {0x0000, 0x001F}, {0x007F, 0x009F},   {0x00AD, 0x00AD},   {0x034F, 0x034F}, {0x061C, 0x061C},
      {0x115F, 0x1160}, {0x17B4, 0x17B5},   {0x180B, 0x180F},   {0x200B, 0x200F}, {0x2028, 0x202E},
      {0x205F, 0x206F}, {0x3164, 0x3164},   {0xFE00, 0xFE0F},   {0xFEFF, 0xFEFF}, {0xFFA0, 0xFFA0},
      {0xFFF0, 0xFFFB}, {0x1D173, 0x1D17A}, {0xE0000, 0xE0FFF},
  };
  const std::uint32_t code = code_point(character);
  return std::any_of(std::begin(kHidden), std::end(kHidden),
                     [&](const Range& range) { return code >= range.first && code <= range.last; });
}

}  // namespace

// iconv_open takes the target encoding first, the reverse of this constructor. An unknown pair
// does not throw: it leaves the descriptor that usable() tests for, so callers must ask before
// converting.
Conversion::Conversion(const char* from, const char* to) : cd_(iconv_open(to, from)) {}

Conversion::~Conversion() {
  if (usable()) iconv_close(cd_);
}

bool Conversion::usable() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

// Appends what can be converted and returns how many bytes of `text` that took. A result short of
// text.size() is the offset of the character that stopped it, which printable_from_utf8 relies on
// to go on behind it.
std::size_t Conversion::append(std::string_view text, std::string& out) const {
  char* in = const_cast<char*>(text.data());
  std::size_t in_left = text.size();
  char buffer[256];
  while (in_left > 0) {
    char* put = buffer;
    std::size_t room = sizeof buffer;
    const std::size_t done = iconv(cd_, &in, &in_left, &put, &room);
    out.append(buffer, static_cast<std::size_t>(put - buffer));
    // E2BIG only means that the buffer is full, so the loop goes on with it emptied. Any other
    // error ends it, after the output made so far has been appended.
    if (done == static_cast<std::size_t>(-1) && errno != E2BIG) break;
  }
  return text.size() - in_left;
}

// All or nothing, into the caller's buffer: a bad character, a cut one or too little room gives
// nullopt, though `out` may already be partly written. No terminating zero is added.
std::optional<std::size_t> Conversion::convert(std::string_view text, char* out, std::size_t out_size) const {
  // Puts the descriptor back in its initial state, so that nothing is carried over from an earlier
  // call.
  iconv(cd_, nullptr, nullptr, nullptr, nullptr);
  char* in = const_cast<char*>(text.data());
  std::size_t in_left = text.size();
  std::size_t room = out_size;
  if (iconv(cd_, &in, &in_left, &out, &room) == static_cast<std::size_t>(-1) || in_left != 0)
    return std::nullopt;
  return out_size - room;
}

// This is the name glibc gives to the character set of the "C" locale. The answer follows the
// locale set at the time of the call.
bool locale_is_plain_c() { return std::strcmp(nl_langinfo(CODESET), "ANSI_X3.4-1968") == 0; }

std::string locale_encoding() { return locale_is_plain_c() ? "UTF-8" : nl_langinfo(CODESET); }

std::string printable_ascii(std::string_view text) {
  std::string shown(text);
  for (char& c : shown) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7E) c = '?';
  }
  return shown;
}

std::string printable_utf8(std::string_view text) {
  std::string shown;
  shown.reserve(text.size());
  while (!text.empty()) {
    const auto lead = static_cast<unsigned char>(text[0]);
    if (lead >= 0x20 && lead < 0x7F) {
      shown += text[0];
      text.remove_prefix(1);
      continue;
    }
    const std::size_t length = utf8_length(text);
    // A malformed byte is taken alone, so reading picks up again at the very next byte: FF 61
    // becomes "?a". A hidden character is taken whole and gives a single '?'.
    const std::string_view character = text.substr(0, length == 0 ? 1 : length);
    if (length == 0 || is_hidden(character)) {
      shown += '?';
    } else {
      shown += character;
    }
    text.remove_prefix(character.size());
  }
  return shown;
}

// Gives the whole text converted or nothing: a partial result is dropped.
std::optional<std::string> converted(std::string_view text, const char* from, const char* to) {
  Conversion conversion(from, to);
  if (!conversion.usable()) return std::nullopt;
  std::string out;
  if (conversion.append(text, out) != text.size()) return std::nullopt;
  return out;
}

// Cleans the text first, then converts it, putting '?' for each character the target lacks. If
// there is no such conversion, it falls back to ASCII.
std::string printable_from_utf8(std::string_view text, const char* to) {
  const std::string shown = printable_utf8(text);
  Conversion conversion("UTF-8", to);
  if (!conversion.usable()) return printable_ascii(shown);
  std::string out;
  std::string_view rest = shown;
  while (!rest.empty()) {
    rest.remove_prefix(conversion.append(rest, out));
    if (rest.empty()) break;
    // A character the encoding lacks: every one left is well-formed.
    out += '?';
    // This cannot be 0, since printable_utf8 lets only well-formed characters through; a 0 would
    // make the loop run forever.
    rest.remove_prefix(utf8_length(rest));
  }
  return out;
}

}  // namespace encoding
