// SPDX-License-Identifier: MIT
#include "toolkit/terminal/terminal.h"

#include <poll.h>
#include <time.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <optional>
#include <stdexcept>
#include <vector>

#include "toolkit/terminal/input_decoder.h"
#include "toolkit/terminal/renderer.h"
#include "toolkit/terminal/signals.h"
#include "toolkit/terminal/terminal_text.h"
#include "toolkit/terminal/tty.h"
#include "toolkit/terminal/width_probe.h"

namespace tk {

namespace {

using term::TerminalSize;

bool g_terminal_open = false;

// How long an Escape on its own waits for the rest of a sequence.
constexpr int kEscapeMs = 50;
// How long the end waits for an answer the terminal still owes.
constexpr int kLateReportMs = 100;

// Seconds on the monotonic clock: when an event came. (<chrono> cannot be
// used: its literals have no Shift-JIS form.)
double now_seconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// What taking the terminal changes, and its undoing, done in reverse order.
struct Modes {
  std::string on, off;
};

Modes terminal_modes(const term::TerminalDescription& d) {
  const struct {
    std::string on, off;
  } steps[] = {
      {d.enter_alternate_screen, d.exit_alternate_screen},
      {d.keypad_on, d.keypad_off},
      {d.cursor_invisible, d.exit_attributes + d.cursor_normal},
      // Presses and releases, reported in the SGR form where the terminal
      // knows it; the decoder reads the legacy form too.
      {"\x1b[?1000h\x1b[?1006h", "\x1b[?1006l\x1b[?1000l"},
      // A paste comes marked, so its text can never be taken for keys.
      {"\x1b[?2004h", "\x1b[?2004l"},
  };
  Modes modes;
  for (const auto& step : steps) {
    modes.on += step.on;
    modes.off = step.off + modes.off;
  }
  return modes;
}

class Terminal final : public Backend {
 public:
  Terminal(std::unique_ptr<term::Tty> tty, term::TerminalDescription description);
  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  void present(const CellScreen& screen, std::optional<CursorPosition> cursor) override;
  Event wait_event() override;
  Event wait_any_key() override;

 private:
  void enter(std::string_view then);
  void leave();
  void send(std::string_view bytes);
  bool note_signals();
  void handle_signals();
  void suspend();
  void take_new_size();
  void redraw();
  void show_size_message();
  void wait_for_input();
  void read_input();
  void hung_up();
  void take_late_report();

  const std::unique_ptr<term::Tty> tty_;
  const term::TerminalDescription description_;
  term::SignalRouting signals_;
  const Modes modes_ = terminal_modes(description_);
  const term::WidthProbe probe_ = term::make_width_probe(description_);
  term::CellConverter converter_{probe_.assumed};
  term::Renderer renderer_{description_, converter_, {}};
  std::deque<Event> events_;
  term::InputDecoder decoder_{term::sjis_codec(), description_.keys, events_};
  term::SignalsCaught caught_;  // taken from the pipe, not yet acted on
  std::string unsent_;          // taking the terminal, before the first frame
  bool input_open_ = true;
  bool output_lost_ = false;    // the terminal stopped taking output and the program is ending
  bool message_shown_ = false;  // the too-small message is on the terminal
};

Terminal::Terminal(std::unique_ptr<term::Tty> tty, term::TerminalDescription description)
    : tty_(std::move(tty)), description_(std::move(description)) {
  take_new_size();
  enter(probe_.request);
  if (!probe_.request.empty()) decoder_.expect_cursor_report();
}

Terminal::~Terminal() {
  leave();
  g_terminal_open = false;
}

void Terminal::enter(std::string_view then) {
  tty_->make_raw();
  term::SignalRouting::set_fault_reset(tty_->fd(), modes_.off,
                                       tty_->modes_found() ? &*tty_->modes_found() : nullptr);
  // Goes out with the frame that follows: one write.
  unsent_ = modes_.on + std::string(then);
}

void Terminal::leave() {
  take_late_report();
  // Nothing to undo where nothing went out.
  const bool entered = unsent_.empty();
  unsent_.clear();
  if (entered && !output_lost_)
    tty_->write(
        modes_.off, signals_.fd(), [this] { return note_signals(); }, true);
  tty_->restore_modes();
  term::SignalRouting::set_fault_reset(-1, {}, nullptr);
}

// A signal that ends the program makes a terminal that takes nothing more
// be given up on: what it has not taken is lost, and so is all that the
// program would still write.
void Terminal::send(std::string_view bytes) {
  if (output_lost_) return;
  const std::string out = std::exchange(unsent_, {}) + std::string(bytes);
  if (out.empty()) return;
  if (!tty_->write(out, signals_.fd(), [this] { return note_signals(); })) output_lost_ = true;
}

bool Terminal::note_signals() {
  const term::SignalsCaught now = signals_.take();
  caught_.resized |= now.resized;
  caught_.stop |= now.stop;
  caught_.continued |= now.continued;
  caught_.breaks += now.breaks;
  if (caught_.terminate == 0) caught_.terminate = now.terminate;
  return caught_.ends();
}

void Terminal::handle_signals() {
  note_signals();
  const term::SignalsCaught caught = std::exchange(caught_, {});
  for (int i = 0; i < caught.breaks; ++i) events_.push_back(Event::break_request());
  if (caught.terminate != 0) events_.push_back(Event::terminate_request(caught.terminate));
  if (caught.terminate != 0 || output_lost_) return;
  if (caught.stop) {
    suspend();
  } else if (caught.continued || caught.resized) {
    // Continued after a stop it could not see, the terminal may show
    // anything and be in any mode.
    if (caught.continued) enter({});
    take_new_size();
    redraw();
  }
}

void Terminal::suspend() {
  leave();
  signals_.stop_process();
  enter({});
  note_signals();  // the continue that woke it is this one
  caught_.continued = false;
  take_new_size();
  redraw();
}

void Terminal::take_new_size() {
  TerminalSize size = tty_->size();
  // A terminal that tells no size is taken to be just large enough.
  if (size.rows == 0 || size.columns == 0) size = {kScreenRows, kScreenColumns};
  renderer_.resize(size);
  message_shown_ = false;
}

void Terminal::present(const CellScreen& screen, std::optional<CursorPosition> cursor) {
  send(renderer_.frame(screen, cursor));
  if (renderer_.too_small()) show_size_message();
}

void Terminal::redraw() {
  if (renderer_.too_small()) {
    show_size_message();
  } else {
    send(renderer_.repaint());
  }
}

void Terminal::show_size_message() {
  if (!message_shown_) send(renderer_.size_message());
  message_shown_ = true;
}

// The width probe's answer, if it is still on its way, is waited for a
// moment: come later, it would be typed into whatever reads the terminal
// next.
void Terminal::take_late_report() {
  if (input_open_) decoder_.await_cursor_report(tty_->fd(), kLateReportMs);
}

void Terminal::hung_up() {
  if (!input_open_) return;
  input_open_ = false;
  events_.push_back(Event::terminate_request(SIGHUP));
}

void Terminal::read_input() {
  const std::size_t before = events_.size();
  switch (decoder_.read_from(tty_->fd())) {
    case term::InputDecoder::Read::Nothing: return;
    case term::InputDecoder::Read::HungUp: hung_up(); return;
    case term::InputDecoder::Read::Input: break;
  }
  if (const auto column = decoder_.take_reported_column()) {
    const term::AmbiguousWidth width = term::width_from_reported_column(*column);
    if (width != converter_.ambiguous_width()) {
      converter_.set_ambiguous_width(width);
      redraw();
    }
  }
  for (std::size_t i = before; i < events_.size(); ++i) {
    Event& e = events_[i];
    // Mouse reports name terminal cells; the screen stands centred in them.
    if (e.type == Event::Type::MousePress || e.type == Event::Type::MouseRelease ||
        e.type == Event::Type::MouseWheel) {
      e.row -= renderer_.top();
      e.col -= renderer_.left();
    }
  }
  if (renderer_.too_small()) {
    // Nothing the user can see to act on: only Ctrl+C counts.
    std::erase_if(events_, [&, i = std::size_t{0}](const Event& e) mutable {
      return i++ >= before && e.type != Event::Type::Break;
    });
  }
}

void Terminal::wait_for_input() {
  // Signals taken in while output waited are dealt with first.
  if (caught_.any()) {
    handle_signals();
    return;
  }
  send({});  // the terminal taken, if no frame has gone out yet
  pollfd fds[2] = {{signals_.fd(), POLLIN, 0}, {tty_->fd(), POLLIN, 0}};
  const nfds_t count = input_open_ ? 2 : 1;
  const int ready = poll(fds, count, decoder_.escape_pending() ? kEscapeMs : -1);
  if (ready < 0) {
    if (errno == EINTR) return;
    throw std::runtime_error("poll failed");
  }
  if (ready == 0) decoder_.flush_escape();
  if (fds[0].revents & POLLIN) handle_signals();
  if (count < 2) return;
  if (fds[1].revents & POLLIN) {
    read_input();
  } else if (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) {
    hung_up();
  }
}

Event Terminal::wait_event() {
  while (events_.empty()) {
    wait_for_input();
    const double now = now_seconds();
    for (Event& e : events_) e.time = now;
  }
  Event event = std::move(events_.front());
  events_.pop_front();
  return event;
}

Event Terminal::wait_any_key() {
  // Keys typed before the question was shown do not answer it.
  std::erase_if(events_, [](const Event& e) { return e.type != Event::Type::Terminate; });
  for (;;) {
    // With the output gone there is no question on the screen to answer.
    if (output_lost_ && events_.empty()) return Event::key_event(Key::None);
    const Event e = wait_event();
    if (e.type == Event::Type::Terminate || e.type == Event::Type::Key || e.type == Event::Type::Break)
      return e;
  }
}

}  // namespace

std::unique_ptr<Backend> open_terminal() {
  if (g_terminal_open) throw std::logic_error("the terminal is already open");
  term::init_locale();
  auto tty = std::make_unique<term::Tty>();
  auto description = term::load_terminal_description(std::getenv("TERM"), tty->fd());
  auto terminal = std::make_unique<Terminal>(std::move(tty), std::move(description));
  g_terminal_open = true;
  return terminal;
}

std::string to_locale_text(std::string_view sjis) {
  term::init_locale();
  static const term::CellConverter converter(term::AmbiguousWidth::Narrow);
  return converter.text(sjis);
}

}  // namespace tk
