// SPDX-License-Identifier: MIT
// zenkaku, moji and suuti over arbitrary bytes: nothing may crash or escape
// but moji's documented argument error, and each keeps the rules the drill
// relies on when it shows problems in full width and reads them back.

#include <climits>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <optional>
#include <string>

#include "fuzz_check.h"
#include "text/runtime_error.h"
#include "text/sjis.h"
#include "text/strings.h"

namespace {

using fuzz::check;

constexpr int kToTheEnd = 32767;

void check_zenkaku(const std::string& text) {
  const std::string wide = sjis::zenkaku(text);
  check(wide.size() <= 2 * text.size(), "zenkaku at most doubles the length");
  check(sjis::zenkaku(wide) == wide, "zenkaku leaves full-width text as it is");
  // Each character converts on its own, so the halves of a text cut between
  // two characters convert to the halves of the whole.
  const std::size_t cut = sjis::char_offset(text, sjis::char_count(text) / 2);
  check(sjis::zenkaku(text.substr(0, cut)) + sjis::zenkaku(text.substr(cut)) == wide,
        "zenkaku converts character by character");
}

// An argument of moji from one input byte: mostly small values around the
// valid range, the top bytes the edges of the range and of int.
int argument(unsigned char byte) {
  static constexpr int kEdges[] = {INT_MIN, -1, kToTheEnd - 1, kToTheEnd, kToTheEnd + 1, INT_MAX};
  constexpr int kFirstEdge = 256 - static_cast<int>(std::size(kEdges));
  if (byte >= kFirstEdge) return kEdges[byte - kFirstEdge];
  return byte % 43 - 2;  // -2 to 40
}

// moji's result, or nothing when it rejected its arguments; any other
// exception escapes and is reported as a crash.
std::optional<std::string> moji(const std::string& text, int start, int count) {
  const bool valid = start >= 1 && count >= 0;
  try {
    std::string part = sjis::moji(text, start, count);
    check(valid, "moji rejects a start below 1 and a negative count");
    return part;
  } catch (const mokisaru::RuntimeError&) {
    check(!valid, "moji accepts every start from 1 and count from 0");
    return std::nullopt;
  }
}

void check_moji(const std::string& text, int start, int count, int more) {
  const std::optional<std::string> part = moji(text, start, count);
  if (!part) return;
  if (count < kToTheEnd) {
    check(sjis::char_count(*part) <= static_cast<std::size_t>(count), "moji takes at most count characters");
  }
  check(*moji(text, start, INT_MAX) == *moji(text, start, kToTheEnd), "a count of 32767 means to the end");
  // Two neighbouring pieces make the piece that spans both.
  if (more >= 0 && count <= kToTheEnd - 1 - more && start <= INT_MAX - count) {
    check(*part + *moji(text, start + count, more) == *moji(text, start, count + more),
          "neighbouring pieces join up");
  }
}

bool is_plain_ascii(const std::string& text) {
  for (const char c : text) {
    if ((c < 0x20 || c > 0x7E) && c != '\t' && c != '\n' && c != '\r') return false;
  }
  return true;
}

void check_suuti(const std::string& text) {
  const double value = sjis::suuti(text);
  if (!is_plain_ascii(text)) return;
  // The drill reads back in full width what it wrote in single bytes.
  const double read_back = sjis::suuti(sjis::zenkaku(text));
  check(read_back == value || (std::isnan(read_back) && std::isnan(value)),
        "suuti reads full-width text as its single-byte form");
}

}  // namespace

// The input: three bytes for moji's start, its count and the count of a
// neighbouring piece, then the text.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kArguments = 3;
  if (size < kArguments) return -1;
  const int start = argument(data[0]);
  const int count = argument(data[1]);
  const int more = argument(data[2]);
  const std::string text(reinterpret_cast<const char*>(data) + kArguments, size - kArguments);
  check_zenkaku(text);
  check_moji(text, start, count, more);
  check_moji(text, 1, kToTheEnd, 0);
  check(*moji(text, 1, kToTheEnd) == text, "moji from 1 to the end is the whole text");
  check_suuti(text);
  return 0;
}
