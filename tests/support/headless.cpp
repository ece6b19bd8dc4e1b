// SPDX-License-Identifier: MIT
#include "tests/support/headless.h"

#include <algorithm>
#include <csignal>

namespace tk {

void HeadlessBackend::present(const CellScreen& screen, std::optional<CursorPosition> cursor) {
  frame_ = screen;
  cursor_ = cursor;
  ++presents_;
}

Event HeadlessBackend::wait_event() {
  while (!script_.empty() && !script_.front()) script_.pop_front();
  // Leading pauses are already gone here, so a script holding only pauses throws just as an empty
  // one does.
  if (script_.empty()) throw std::logic_error("the event script ran out while the program waited for input");
  Event e = std::move(*script_.front());
  script_.pop_front();
  e.time = clock_.seconds_since_midnight();
  return e;
}

Event HeadlessBackend::wait_any_key() {
  ++key_waits_;
  const Event* next = next_event();
  // The look-ahead skips pauses, so a terminate request queued behind one still counts;
  // wait_event() then drops those pauses and stamps the time.
  if (next && next->type == Event::Type::Terminate) return wait_event();
  // Nothing is taken from the script: a queued key stays for the next wait_event().
  return Event::key_event(Key::Enter);
}

const Event* HeadlessBackend::next_event() const {
  const auto next = std::find_if(script_.begin(), script_.end(), [](const auto& e) { return e.has_value(); });
  // Points into script_, so it holds only until that event is popped.
  return next == script_.end() ? nullptr : &**next;
}

void HeadlessBackend::queue_click(int row, int col, int button) {
  queue(Event::mouse(Event::Type::MousePress, row, col, button));
  queue(Event::mouse(Event::Type::MouseRelease, row, col, button));
}

void HeadlessBackend::queue_key(Key key, std::string text) { queue(Event::key_event(key, std::move(text))); }

void HeadlessBackend::queue_end() {
  queue_pause();
  queue(Event::terminate_request(SIGHUP));
}

// pending() ignores pauses, so a script of key, pause ends after the key instead of throwing.
void run_script(Application& app, HeadlessBackend& backend) {
  while (backend.pending() && !app.ended()) app.dispatch(backend.wait_event());
}

}  // namespace tk
