// SPDX-License-Identifier: MIT
#pragma once
// A broken rule ends the run with a message, so the fuzzer keeps the input
// that broke it.

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace fuzz {

// `seen` says what broke it, where the rule alone does not.
[[noreturn]] inline void fail(const char* rule, const std::string& seen = {}) {
  std::fprintf(stderr, "rule broken: %s\n", rule);
  if (!seen.empty()) std::fprintf(stderr, "seen: %s\n", seen.c_str());
  std::abort();
}

inline void check(bool ok, const char* rule) {
  if (!ok) fail(rule);
}

// Pins the run's character type to UTF-8, the terminal's text the targets
// check.
inline void use_utf8_locale() {
  check(std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr, "the C.UTF-8 locale is installed");
}

}  // namespace fuzz
