// SPDX-License-Identifier: MIT
#include "records/report/output.h"

#include <algorithm>
#include <cctype>
#include <cerrno>

#include "text/encoding.h"

namespace records {

namespace {

constexpr std::string_view kCharsets[] = {"UTF-8", "SHIFT_JIS", "CP932", "EUC-JP"};

bool same_name(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
  });
}

}  // namespace

std::optional<std::string> known_charset(std::string_view name) {
  const auto* found = std::find_if(std::begin(kCharsets), std::end(kCharsets),
                                   [&](std::string_view c) { return same_name(c, name); });
  if (found == std::end(kCharsets)) return std::nullopt;
  return std::string(*found);
}

void Output::line(std::string_view sjis) {
  // A Shift-JIS locale takes the program's own bytes, as the screen does.
  if (charset_ == "SHIFT_JIS" || charset_ == "CP932") {
    bytes(sjis);
  } else {
    // The lines hold only printable, whole characters; one the charset
    // lacks becomes its nearest or '?'. EUC-JP through its Microsoft
    // table, which has code page 932's own characters ("－" among them),
    // in the same bytes.
    const std::string to = (charset_ == "EUC-JP" ? "EUC-JP-MS" : charset_) + "//TRANSLIT";
    bytes(encoding::converted(sjis, "CP932", to.c_str()).value_or(encoding::printable_ascii(sjis)));
  }
  bytes("\n");
}

void Output::bytes(std::string_view text) {
  if (std::fwrite(text.data(), 1, text.size(), file_) != text.size() && error_ == 0) error_ = errno;
}

int Output::flush() {
  if (std::fflush(file_) != 0 && error_ == 0) error_ = errno;
  return error_ != 0 ? error_ : std::ferror(file_) ? EIO : 0;
}

}  // namespace records
