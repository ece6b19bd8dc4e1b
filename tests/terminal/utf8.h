// SPDX-License-Identifier: MIT
#pragma once
// UTF-8 in the terminal's tests: the text a terminal in a UTF-8 locale is
// sent, and suites run in that locale.

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace term_test {

// The bytes of a UTF-8 literal, whatever narrow literals are compiled to.
inline std::string utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// A suite run in the C.UTF-8 locale: the backend then talks UTF-8, as to
// the terminals these tests stand for.
template <typename Base = testing::Test>
class InUtf8 : public Base {
 protected:
  static void SetUpTestSuite() { ASSERT_NE(std::setlocale(LC_CTYPE, "C.UTF-8"), nullptr); }
};

}  // namespace term_test
