// SPDX-License-Identifier: MIT
#pragma once

#include <time.h>

namespace records {

// Seconds on the monotonic clock, for deadlines and bounds.
inline double monotonic_seconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

}  // namespace records
