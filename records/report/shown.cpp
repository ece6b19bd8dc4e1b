// SPDX-License-Identifier: MIT
#include "records/report/shown.h"

#include <charconv>
#include <tuple>

#include "text/encoding.h"

namespace records {

namespace {

// Turns the captions and facts recorded in a file into text for the reports, and puts facts in
// order. Facts are rebuilt byte by byte from at most kFactBytes bytes, so an odd or overlong one
// still gives short text, while a caption is made printable before it is compared with the one
// that is renamed.
std::string utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

constexpr std::size_t kFactBytes = 16;

// Each full-width character is two bytes of code page 932.
constexpr std::string_view kFullDigits = "０１２３４５６７８９";
constexpr std::string_view kFullPlus = "＋";
constexpr std::string_view kFullMinus = "－";

struct Parts {
  int left = 0;
  char sign = '?';
  int right = 0;
};

// "7-5" gives 7, '-', 5. Without a leading number, or with nothing after it, the sign stays '?',
// which sorts after both real signs; a right side that does not parse stays 0.
Parts parts_of(std::string_view fact) {
  Parts parts;
  const auto* end = fact.data() + fact.size();
  const auto [after_left, left_error] = std::from_chars(fact.data(), end, parts.left);
  if (left_error != std::errc() || after_left == end) return parts;
  parts.sign = *after_left;
  std::from_chars(after_left + 1, end, parts.right);
  return parts;
}

}  // namespace

std::string caption_utf8(std::string_view recorded) {
  const std::string caption = encoding::printable_utf8(recorded);
  return caption == utf8(u8"たしざんとひきざん") ? utf8(u8"１０までのこんごう") : caption;
}

std::string fact_sjis(std::string_view recorded) {
  std::string shown;
  for (const char c : recorded.substr(0, kFactBytes)) {
    if (c >= '0' && c <= '9') {
      // '7' is digit 7, so its two bytes start at offset 14.
      shown += kFullDigits.substr(static_cast<std::size_t>(c - '0') * 2, 2);
    } else if (c == '+' || c == '-') {
      shown += c == '+' ? kFullPlus : kFullMinus;
    } else {
      shown += '?';
    }
  }
  return shown;
}

std::string fact_csv(std::string_view recorded) {
  std::string shown;
  for (const char c : recorded.substr(0, kFactBytes)) {
    if (c == '-') {
      shown += utf8(u8"\u2212");
    } else {
      shown += (c >= '0' && c <= '9') || c == '+' ? c : '?';
    }
  }
  return shown;
}

// The raw text comes last, so "7-5" and "07-5", equal in their parts, still have a fixed order.
bool fact_before(std::string_view a, std::string_view b) {
  const Parts x = parts_of(a), y = parts_of(b);
  // '+' sorts before '-' in ASCII.
  return std::tie(x.sign, x.left, x.right, a) < std::tie(y.sign, y.left, y.right, b);
}

}  // namespace records
