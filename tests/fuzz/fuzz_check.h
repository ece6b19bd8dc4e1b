// SPDX-License-Identifier: MIT
#pragma once
// A broken rule ends the run with a message, so the fuzzer keeps the input
// that broke it.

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

}  // namespace fuzz
