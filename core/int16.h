// SPDX-License-Identifier: MIT
#pragma once
// The drill's counters are 16-bit signed: a value or a result of arithmetic
// outside -32768..32767 is a run-time error ("オーバーフローしました"), never a
// wrapped or a wider number.

#include <cmath>
#include <cstdint>
#include <limits>

#include "text/runtime_error.h"

namespace drill {

// Nearest whole number, a half going to the even neighbour: how a real value
// is rounded when it is stored in a counter. That is rint() in the rounding
// the program never changes from, and the compiler makes it a few
// instructions rather than a call into the maths library.
inline double round_half_even(double value) { return std::rint(value); }

class Int16 {
 public:
  constexpr Int16() = default;
  constexpr Int16(int value) : value_(checked(value)) {}  // NOLINT: a counter reads like a number

  constexpr operator int() const { return value_; }  // NOLINT

  // A real value stored in a counter: rounded half to even, then checked.
  static Int16 rounded(double value) {
    const double whole = round_half_even(value);
    if (!(whole >= kMin && whole <= kMax)) overflow();  // NaN included
    return Int16(static_cast<int>(whole));
  }

  friend constexpr Int16 operator+(Int16 a, Int16 b) { return Int16(int{a.value_} + b.value_); }
  friend constexpr Int16 operator-(Int16 a, Int16 b) { return Int16(int{a.value_} - b.value_); }
  friend constexpr Int16 operator*(Int16 a, Int16 b) { return Int16(int{a.value_} * b.value_); }
  Int16& operator+=(Int16 other) { return *this = *this + other; }
  Int16& operator-=(Int16 other) { return *this = *this - other; }

 private:
  static constexpr int kMin = std::numeric_limits<std::int16_t>::min();
  static constexpr int kMax = std::numeric_limits<std::int16_t>::max();

  [[noreturn]] static void overflow() { throw mokisaru::RuntimeError(6, "オーバーフローしました", "Int16"); }

  static constexpr std::int16_t checked(int value) {
    if (value < kMin || value > kMax) overflow();
    return static_cast<std::int16_t>(value);
  }

  std::int16_t value_ = 0;
};

}  // namespace drill
