// SPDX-License-Identifier: MIT
#pragma once
// The program's one owner of character encodings: text from outside (names,
// captions and messages read from a records file or a writer, paths) made
// fit to be shown, the conversions between the program's Shift-JIS, UTF-8
// and the locale's encoding, and what the locale's encoding is.

#include <iconv.h>

#include <optional>
#include <string>
#include <string_view>

namespace encoding {

// One conversion of iconv's, opened once and used as often as need be: the
// program's one wrapper of iconv.
class Conversion {
 public:
  Conversion(const char* from, const char* to);
  ~Conversion();
  Conversion(const Conversion&) = delete;
  Conversion& operator=(const Conversion&) = delete;

  // Whether iconv knows the two encodings.
  bool usable() const;
  // Converts from `text` on, appending to `out`, until the end or a
  // character that cannot be converted; returns how much of `text` was
  // taken.
  std::size_t append(std::string_view text, std::string& out) const;
  // All of `text` into `out`, from the initial state: the bytes written, or
  // nothing when not all of it converts or fits.
  std::optional<std::size_t> convert(std::string_view text, char* out, std::size_t out_size) const;

 private:
  iconv_t cd_;
};

// Whether the locale's character type is the plain C locale's ASCII, which
// the program takes for UTF-8, as modern runtimes coerce it.
bool locale_is_plain_c();

// The locale's character encoding as iconv names it: "UTF-8" for the plain
// C locale. The character type must have been set from the environment.
std::string locale_encoding();

// Printable ASCII only: every other byte, a control or an escape above
// all, as '?'.
std::string printable_ascii(std::string_view text);

// UTF-8 with every control character (C0, DEL, C1) and every byte that is
// no part of a well-formed character as '?'.
std::string printable_utf8(std::string_view text);

// The length of the well-formed UTF-8 character at the start of `text`, or
// 0 when there is none (overlong forms and surrogates included).
std::size_t utf8_length(std::string_view text);

// `text` from one iconv encoding to another; nothing when it is not text of
// the first or has a character the second lacks.
std::optional<std::string> converted(std::string_view text, const char* from, const char* to);

// Printable text in encoding `to` for UTF-8 text, a character it lacks as
// '?'.
std::string printable_from_utf8(std::string_view text, const char* to);

// Printable Shift-JIS (code page 932) for UTF-8 text, a character it lacks
// as '?'.
inline std::string shift_jis_from_utf8(std::string_view text) { return printable_from_utf8(text, "CP932"); }

}  // namespace encoding
