// SPDX-License-Identifier: MIT
#pragma once
// A backend for tests: events come from a script, stamped with the time of a
// clock set by hand as the program takes them; frames are kept for reading
// back. The events queued between two pauses are there at once, as a burst
// of input the terminal brings in one read: the program draws once they are
// all taken.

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
  // The script's next event, unless a pause comes first.
  bool events_waiting() const override { return !script_.empty() && script_.front().has_value(); }
  // A key at once, unless the script's next event is a terminate request
  // (a signal while the question waits), which is the answer then.
  Event wait_any_key() override;

  void queue(Event event) { script_.emplace_back(std::move(event)); }
  // A while with no input: the program draws what it has.
  void queue_pause() { script_.emplace_back(); }
  void queue_click(int row, int col, int button = kLeftButton);
  void queue_key(Key key, std::string text = {});
  // The end of the script, as a terminal ends when its input has gone: after
  // a pause, a terminate request for a hang-up, which leaves every event
  // loop (a modal one too) as tk::TerminateRequested and leaves the windows
  // as they were.
  void queue_end();
  // Whether an event is left in the script, after pauses or not.
  bool pending() const { return next_event() != nullptr; }

  const CellScreen& frame() const { return frame_; }
  std::optional<CursorPosition> cursor() const { return cursor_; }
  int presents() const { return presents_; }
  int key_waits() const { return key_waits_; }

 private:
  const Event* next_event() const;

  Clock& clock_;
  std::deque<std::optional<Event>> script_;  // nullopt: a pause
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
