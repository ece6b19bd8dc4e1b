#pragma once
// A broken rule ends the run with a message, so the fuzzer keeps the input
// that broke it.

#include <cstdio>
#include <cstdlib>

namespace fuzz {

inline void check(bool ok, const char* rule) {
  if (ok) return;
  std::fprintf(stderr, "rule broken: %s\n", rule);
  std::abort();
}

}  // namespace fuzz
