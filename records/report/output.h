// SPDX-License-Identifier: MIT
#pragma once
// The report's lines on their way out: made in Shift-JIS (code page 932,
// as the program's texts are, a byte a column), written in the charset
// asked for.

#include <cstdio>
#include <optional>
#include <string>
#include <string_view>

namespace records {

// The charsets a report is written in, by the names the locale gives them
// (nl_langinfo(CODESET)), case aside; nothing for any other.
std::optional<std::string> known_charset(std::string_view name);

class Output {
 public:
  Output(std::FILE* file, std::string charset) : file_(file), charset_(std::move(charset)) {}
  // One line of Shift-JIS text, and its line end.
  void line(std::string_view sjis);
  // Bytes as they are (the CSV, UTF-8 already).
  void bytes(std::string_view text);
  // Sends what is buffered: 0 when everything went out, else the errno.
  int flush();

 private:
  std::FILE* file_;
  std::string charset_;
  int error_ = 0;
};

}  // namespace records
