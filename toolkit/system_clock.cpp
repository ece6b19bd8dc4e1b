// SPDX-License-Identifier: MIT
#include <chrono>
#include <ctime>

#include "toolkit/backend.h"

namespace tk {

// Gives the local time of day in seconds: the clock fields come from whole seconds, and the
// remaining fraction is added back, so 01:02:03.5 gives 3723.5.
double SystemClock::seconds_since_midnight() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  localtime_r(&seconds, &local);
  const auto fraction = now - std::chrono::system_clock::from_time_t(seconds);
  return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec +
         std::chrono::duration<double>(fraction).count();
}

}  // namespace tk
