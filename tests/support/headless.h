// SPDX-License-Identifier: MIT
#pragma once
// A backend for tests: events come from a script, stamped with the time of a
// clock set by hand as the program takes them; frames are kept for reading
// back.

#include <deque>
#include <optional>
#include <stdexcept>
#include <string_view>

#include "toolkit/application.h"
#include "toolkit/backend.h"

namespace tk {

class HeadlessBackend : public Backend {
 public:
  explicit HeadlessBackend(Clock& clock) : clock_(clock) {}
  void present(const CellScreen& screen, std::optional<CursorPosition> cursor) override;
  // Takes the next scripted event. A script that runs out is a test fault
  // (a wait that would never end), reported as std::logic_error: a test that
  // means to leave the event loops ends its script with queue_end().
  Event wait_event() override;
  // A key at once, unless the script's next event is a terminate request
  // (a signal while the question waits), which is the answer then.
  Event wait_any_key() override;

  void queue(Event event) { script_.push_back(std::move(event)); }
  void queue_click(int row, int col, int button = kLeftButton);
  void queue_key(Key key, std::string text = {});
  // The end of the script, as a terminal ends when its input has gone: a
  // terminate request for a hang-up, which leaves every event loop (a modal
  // one too) as tk::TerminateRequested and leaves the windows as they were.
  void queue_end();
  bool pending() const { return !script_.empty(); }

  const CellScreen& frame() const { return frame_; }
  std::optional<CursorPosition> cursor() const { return cursor_; }
  int presents() const { return presents_; }
  int key_waits() const { return key_waits_; }

 private:
  Clock& clock_;
  std::deque<Event> script_;
  CellScreen frame_;
  std::optional<CursorPosition> cursor_;
  int presents_ = 0;
  int key_waits_ = 0;
};

class ManualClock : public Clock {
 public:
  double seconds_since_midnight() override { return now_; }
  void set(double seconds) { now_ = seconds; }
  void advance(double seconds) { now_ += seconds; }

 private:
  double now_ = 36000.0;
};

// Dispatches every scripted event.
void run_script(Application& app, HeadlessBackend& backend);

}  // namespace tk
