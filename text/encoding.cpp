// SPDX-License-Identifier: MIT
#include "text/encoding.h"

#include <iconv.h>
#include <langinfo.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace encoding {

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
    code = (code << 6) | (byte(i) & 0x3Fu);
  }
  constexpr std::uint32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
  return length;
}

namespace {

// C0, DEL and C1 (U+0080..U+009F, C2 80..C2 9F in UTF-8).
bool is_control(std::string_view character) {
  const auto lead = static_cast<unsigned char>(character[0]);
  if (character.size() == 1) return lead < 0x20 || lead == 0x7F;
  return lead == 0xC2 && static_cast<unsigned char>(character[1]) < 0xA0;
}

}  // namespace

Conversion::Conversion(const char* from, const char* to) : cd_(iconv_open(to, from)) {}

Conversion::~Conversion() {
  if (usable()) iconv_close(cd_);
}

bool Conversion::usable() const { return cd_ != reinterpret_cast<iconv_t>(-1); }

std::size_t Conversion::append(std::string_view text, std::string& out) const {
  char* in = const_cast<char*>(text.data());
  std::size_t in_left = text.size();
  char buffer[256];
  while (in_left > 0) {
    char* put = buffer;
    std::size_t room = sizeof buffer;
    const std::size_t done = iconv(cd_, &in, &in_left, &put, &room);
    out.append(buffer, static_cast<std::size_t>(put - buffer));
    if (done == static_cast<std::size_t>(-1) && errno != E2BIG) break;
  }
  return text.size() - in_left;
}

std::optional<std::size_t> Conversion::convert(std::string_view text, char* out, std::size_t out_size) const {
  iconv(cd_, nullptr, nullptr, nullptr, nullptr);
  char* in = const_cast<char*>(text.data());
  std::size_t in_left = text.size();
  std::size_t room = out_size;
  if (iconv(cd_, &in, &in_left, &out, &room) == static_cast<std::size_t>(-1) || in_left != 0)
    return std::nullopt;
  return out_size - room;
}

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
  while (!text.empty()) {
    const std::size_t length = utf8_length(text);
    const std::string_view character = text.substr(0, length == 0 ? 1 : length);
    if (length == 0 || is_control(character)) {
      shown += '?';
    } else {
      shown += character;
    }
    text.remove_prefix(character.size());
  }
  return shown;
}

std::optional<std::string> converted(std::string_view text, const char* from, const char* to) {
  Conversion conversion(from, to);
  if (!conversion.usable()) return std::nullopt;
  std::string out;
  if (conversion.append(text, out) != text.size()) return std::nullopt;
  return out;
}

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
    rest.remove_prefix(utf8_length(rest));
  }
  return out;
}

}  // namespace encoding
