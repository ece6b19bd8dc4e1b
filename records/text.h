// SPDX-License-Identifier: MIT
#pragma once
// Text that comes from outside (names, captions and messages read from a
// records file, paths) made fit to be shown, and the conversions between
// the program's Shift-JIS, UTF-8 and the locale's encoding.

#include <optional>
#include <string>
#include <string_view>

namespace records {

// Printable ASCII only: every other byte, a control or an escape above
// all, as '?'.
std::string printable_ascii(std::string_view text);

// UTF-8 with every control character (C0, DEL, C1), every character that
// shows nothing or turns the text around (U+200B, U+202E and their like)
// and every byte that is no part of a well-formed character as '?'.
std::string printable_utf8(std::string_view text);

// `text` from one iconv encoding to another; nothing when it is not text of
// the first or has a character the second lacks.
std::optional<std::string> converted(std::string_view text, const char* from, const char* to);

// Printable Shift-JIS (code page 932) for UTF-8 text, a character it lacks
// as '?'.
std::string shift_jis_from_utf8(std::string_view text);

}  // namespace records
