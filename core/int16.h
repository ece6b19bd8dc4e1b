#pragma once
// The drill's counters are 16-bit signed; arithmetic that leaves the range is
// a run-time error, as on the machine the drill was first written for.

#include <cstdint>
#include <limits>

#include "text/runtime_error.h"

namespace drill {

class Int16 {
 public:
  constexpr Int16() = default;
  constexpr Int16(int value) : value_(checked(value)) {}  // NOLINT: a counter reads like a number

  constexpr operator int() const { return value_; }  // NOLINT

  friend constexpr Int16 operator+(Int16 a, Int16 b) { return Int16(int{a.value_} + b.value_); }
  friend constexpr Int16 operator-(Int16 a, Int16 b) { return Int16(int{a.value_} - b.value_); }
  friend constexpr Int16 operator*(Int16 a, Int16 b) { return Int16(int{a.value_} * b.value_); }
  Int16& operator+=(Int16 other) { return *this = *this + other; }
  Int16& operator-=(Int16 other) { return *this = *this - other; }

 private:
  static constexpr std::int16_t checked(int value) {
    if (value < std::numeric_limits<std::int16_t>::min() ||
        value > std::numeric_limits<std::int16_t>::max()) {
      throw mokisaru::RuntimeError(6, "オーバーフローしました", "Int16");
    }
    return static_cast<std::int16_t>(value);
  }

  std::int16_t value_ = 0;
};

}  // namespace drill
