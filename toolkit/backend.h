// SPDX-License-Identifier: MIT
#pragma once
// The seam between the toolkit and whatever shows its screen: a terminal, or
// a script in the tests.

#include <optional>

#include "toolkit/cell_screen.h"
#include "toolkit/event.h"

namespace tk {

class Backend {
 public:
  virtual ~Backend() = default;
  // Puts the screen on display; the cursor is shown at `cursor` or hidden.
  virtual void present(const CellScreen& screen, std::optional<CursorPosition> cursor) = 0;
  // Blocks until the next event.
  virtual Event wait_event() = 0;
  // Whether wait_event() has an event at hand; asks nothing of the system.
  virtual bool events_waiting() const = 0;
  // Waits for one key press, and returns it; or the Terminate event that
  // came first.
  virtual Event wait_any_key() = 0;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Local time of day in seconds since midnight.
  virtual double seconds_since_midnight() = 0;
};

class SystemClock : public Clock {
 public:
  double seconds_since_midnight() override;
};

}  // namespace tk
