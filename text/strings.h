// SPDX-License-Identifier: MIT
#pragma once
// The three text operations the drill relies on, over Shift-JIS text held in
// std::string bytes.

#include <string>
#include <string_view>

namespace sjis {

// Full-width form of `text`: every single-byte character that has a
// double-byte twin is replaced by it; everything else is copied unchanged.
std::string zenkaku(std::string_view text);

// Up to `count` characters of `text` from the 1-based character position
// `start` on; a `count` of 32767 or more means to the end. A `start` below 1
// or a negative `count` throws mokisaru::RuntimeError ("引数が有効範囲にありません").
std::string moji(std::string_view text, int start, int count);

// Numeric value of `text`, full-width digits and signs included: an optional
// sign, digits with at most one decimal point and an optional exponent (E or
// D, any case). Blanks anywhere are ignored; reading stops at a comma or at
// any other character. 0 when no number can be read; infinity past the range
// of a double.
double suuti(std::string_view text);

}  // namespace sjis
