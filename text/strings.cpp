// SPDX-License-Identifier: MIT
#include "text/strings.h"

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <limits>

#include "text/runtime_error.h"
#include "text/sjis.h"

namespace sjis {
namespace {

// Consecutive single bytes from `first` on and their full-width twins, one
// double-byte character per byte.
struct TwinRun {
  unsigned char first;
  std::string_view twins;

  std::size_t size() const { return twins.size() / 2; }
  std::string_view twin(std::size_t index) const { return twins.substr(2 * index, 2); }
};

// Printable ASCII 0x20-0x7E, sixteen to a row.
constexpr std::string_view kAsciiTwins =
    "　！”＃＄％＆’（）＊＋，－．／"
    "０１２３４５６７８９：；＜＝＞？"
    "＠ＡＢＣＤＥＦＧＨＩＪＫＬＭＮＯ"
    "ＰＱＲＳＴＵＶＷＸＹＺ［￥］＾＿"
    "｀ａｂｃｄｅｆｇｈｉｊｋｌｍｎｏ"
    "ｐｑｒｓｔｕｖｗｘｙｚ｛｜｝￣";

// Half-width katakana and signs 0xA1-0xDF, sixteen to a row from 0xB0 on.
// The sound marks 0xDE and 0xDF stay marks of their own: ｶﾞ becomes カ゛.
constexpr std::string_view kKanaTwins =
    "。「」、・ヲァィゥェォャュョッ"
    "ーアイウエオカキクケコサシスセソ"
    "タチツテトナニヌネノハヒフヘホマ"
    "ミムメモヤユヨラリルレロワン゛゜";

// Two bytes a character: a literal compiled to anything but Shift-JIS stops
// the build here.
static_assert(kAsciiTwins.size() == 2 * (0x7E - 0x20 + 1));
static_assert(kKanaTwins.size() == 2 * (0xDF - 0xA1 + 1));

constexpr TwinRun kTwinRuns[] = {{0x20, kAsciiTwins}, {0xA1, kKanaTwins}};

// Empty when the byte stays single-byte.
std::string_view full_width_twin(unsigned char byte) {
  for (const TwinRun& run : kTwinRuns) {
    if (byte >= run.first && std::size_t{byte} - run.first < run.size()) {
      return run.twin(std::size_t{byte} - run.first);
    }
  }
  return {};
}

// '\0' when the double-byte character has no single-byte twin.
char single_byte_twin(std::string_view full_width) {
  for (const TwinRun& run : kTwinRuns) {
    for (std::size_t i = 0; i < run.size(); ++i) {
      if (run.twin(i) == full_width) return static_cast<char>(run.first + i);
    }
  }
  return '\0';
}

constexpr int kToTheEnd = 32767;

constexpr bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
constexpr bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The text as the number reader sees it: one single byte per character
// (full-width characters mapped back to their twins, letters as capitals)
// and blanks skipped wherever they are. A character with no single-byte twin,
// and the end, read as '\0'. A comma, single-byte or full-width, ends the
// number like any character that cannot be part of one.
class NumberSource {
 public:
  explicit NumberSource(std::string_view text) : text_(text) { load(); }

  char peek() const { return current_; }
  void advance() {
    if (pos_ < text_.size()) pos_ += sjis::char_length(text_, pos_);
    load();
  }

 private:
  static char single_byte_form(std::string_view ch) {
    const char c = ch.size() == 2 ? single_byte_twin(ch) : ch[0];
    return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
  }

  void load() {
    for (; pos_ < text_.size(); pos_ += sjis::char_length(text_, pos_)) {
      current_ = single_byte_form(text_.substr(pos_, sjis::char_length(text_, pos_)));
      if (!is_blank(current_)) return;
    }
    current_ = '\0';
  }

  std::string_view text_;
  std::size_t pos_ = 0;
  char current_ = '\0';
};

// A number read as 0.DIGITS x 10^point, DIGITS without leading zeros
// (empty for zero and for no number at all).
struct Decimal {
  bool negative = false;
  std::string digits;
  std::int64_t point = 0;
};

// Far beyond the range of a double, yet small enough that adding the digit
// count of any text in memory cannot overflow.
constexpr std::int64_t kExponentLimit = 1'000'000'000'000'000;

std::int64_t read_exponent(NumberSource& in) {
  const bool negative = in.peek() == '-';
  if (in.peek() == '+' || in.peek() == '-') in.advance();
  std::int64_t exponent = 0;
  for (; is_digit(in.peek()); in.advance()) {
    exponent = std::min(exponent * 10 + (in.peek() - '0'), kExponentLimit);
  }
  return negative ? -exponent : exponent;
}

Decimal read_decimal(NumberSource& in) {
  Decimal number;
  number.negative = in.peek() == '-';
  if (in.peek() == '+' || in.peek() == '-') in.advance();
  bool any_digit = false;
  bool after_point = false;
  for (;; in.advance()) {
    const char c = in.peek();
    if (c == '.' && !after_point) {
      after_point = true;
    } else if (is_digit(c)) {
      any_digit = true;
      if (c == '0' && number.digits.empty()) {
        if (after_point) --number.point;
      } else {
        number.digits.push_back(c);
        if (!after_point) ++number.point;
      }
    } else {
      break;
    }
  }
  if (!any_digit) return {};
  if (in.peek() == 'E' || in.peek() == 'D') {
    in.advance();
    number.point += read_exponent(in);
  }
  return number;
}

double to_double(const Decimal& number) {
  if (number.digits.empty()) return 0.0;
  // Past +-400 the value is out of range either way; the clamp keeps the
  // exponent text short without changing which way it falls. The text has
  // no decimal point, so the locale cannot change how it reads.
  const std::int64_t point = std::clamp<std::int64_t>(number.point, -400, 400);
  const std::int64_t exponent = point - static_cast<std::int64_t>(number.digits.size());
  const std::string text = number.digits + "e" + std::to_string(exponent);
  errno = 0;
  double value = std::strtod(text.c_str(), nullptr);
  if (errno == ERANGE) value = point > 0 ? std::numeric_limits<double>::infinity() : 0.0;
  if (number.negative) value = -value;
  return value == 0.0 ? 0.0 : value;  // never -0
}

}  // namespace

std::string zenkaku(std::string_view text) {
  std::string out;
  out.reserve(2 * text.size());
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t length = char_length(text, pos);
    const std::string_view twin =
        length == 1 ? full_width_twin(static_cast<unsigned char>(text[pos])) : std::string_view{};
    out.append(twin.empty() ? text.substr(pos, length) : twin);
    pos += length;
  }
  return out;
}

std::string moji(std::string_view text, int start, int count) {
  if (start < 1 || count < 0) {
    throw mokisaru::RuntimeError(5, "引数が有効範囲にありません", "moji");
  }
  const std::string_view rest = text.substr(char_offset(text, static_cast<std::size_t>(start - 1)));
  if (count >= kToTheEnd) return std::string(rest);
  return std::string(rest.substr(0, char_offset(rest, static_cast<std::size_t>(count))));
}

double suuti(std::string_view text) {
  // Leading blanks need no pass of their own: the source skips blanks anywhere.
  NumberSource in(text);
  return to_double(read_decimal(in));
}

}  // namespace sjis
