// SPDX-License-Identifier: MIT
#include "toolkit/terminal/terminal.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <deque>
#include <optional>
#include <stdexcept>
#include <vector>

#include "toolkit/terminal/colour_probe.h"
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

// How long the end, or a stop, waits in all for an answer the terminal
// still owes.
constexpr double kLateReportSeconds = 0.1;
// How much of a long frame goes out before the signals are looked at again.
constexpr std::size_t kPieceBytes = 4096;

// Where a piece of output may end, at `at_least` bytes or soon after:
// before an escape or after a line feed, which no character's bytes hold,
// so that a piece ends between two sequences.
std::size_t piece_end(std::string_view bytes, std::size_t at_least) {
  if (bytes.size() <= at_least) return bytes.size();
  const std::size_t escape = bytes.find('\x1b', at_least);
  const std::size_t line_feed = bytes.find('\n', at_least - 1);
  return std::min({escape, line_feed == std::string_view::npos ? line_feed : line_feed + 1, bytes.size()});
}

// Seconds on the monotonic clock: when an event came. (<chrono> cannot be
// used: its literals have no Shift-JIS form.)
double now_seconds() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// A time-out for poll, in milliseconds, that does not end before `when`
// (rounded up by hand: std::ceil would bring in libm).
int milliseconds_until(double when) {
  const double ms = (when - now_seconds()) * 1000;
  return ms <= 0 ? 0 : static_cast<int>(ms) + 1;
}

// The byte that stops the program, as the terminal's suspend character
// would have had it been left to the terminal: none where the modes found
// had it disabled, or signals from keys off.
std::optional<unsigned char> suspend_character(const std::optional<termios>& found) {
  if (!found || (found->c_lflag & ISIG) == 0 || found->c_cc[VSUSP] == _POSIX_VDISABLE) return std::nullopt;
  return found->c_cc[VSUSP];
}

// What taking the terminal changes, and its undoing, done in reverse order;
// the colours are reset last, as what matters least to a terminal given
// back in a hurry (a crash's reset, which a stalled terminal may cut).
struct Modes {
  std::string on, off;
};

Modes terminal_modes(const term::TerminalDescription& d) {
  const struct {
    std::string on, off;
  } steps[] = {
      {d.enter_alternate_screen, d.exit_alternate_screen},
      {d.keypad_on, d.keypad_off},
      {d.cursor_invisible, d.cursor_normal},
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
  modes.off += d.exit_attributes;
  return modes;
}

class Terminal final : public Backend {
 public:
  Terminal(std::unique_ptr<term::Tty> tty, term::TerminalDescription description, std::string_view term,
           term::Contrast contrast);
  ~Terminal() override;
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  void present(const CellScreen& screen, std::optional<CursorPosition> cursor) override;
  Event wait_event() override;
  bool events_waiting() const override { return !events_.empty(); }
  Event wait_any_key() override;

 private:
  Event next_key();
  void enter(std::string_view then);
  void leave();
  void send(std::string_view bytes);
  void ask();
  bool note_signals();
  void handle_signals();
  void suspend();
  void take_new_size();
  void redraw();
  void wait_for_input();
  void read_input();
  bool take_decoded();
  bool take_reply(const term::Reply& reply);
  bool awaiting_answers() const;
  void hung_up();
  void take_late_report();

  const std::unique_ptr<term::Tty> tty_;
  const term::TerminalDescription description_;
  term::SignalRouting signals_;
  const Modes modes_ = terminal_modes(description_);
  const term::WidthProbe probe_ = term::make_width_probe(description_);
  term::ColourProbe colour_probe_;
  term::CellConverter converter_{probe_.assumed};
  term::Renderer renderer_;
  std::deque<Event> events_;
  // Made once the terminal is taken: its suspend character is that of the
  // modes found then.
  std::optional<term::InputDecoder> decoder_;
  term::SignalsCaught caught_;  // taken from the pipe, not yet acted on
  std::string unsent_;          // taking the terminal, before the first frame
  bool asked_ = false;          // the questions went out
  bool input_open_ = true;
  bool any_key_awaited_ = false;
  bool output_lost_ = false;  // the terminal stopped taking output and the program is ending
};

Terminal::Terminal(std::unique_ptr<term::Tty> tty, term::TerminalDescription description,
                   std::string_view term, term::Contrast contrast)
    : tty_(std::move(tty)),
      description_(std::move(description)),
      colour_probe_(term, description_.colours),
      renderer_(description_, converter_, {}, contrast) {
  take_new_size();
  // The colour question last: its final part is answered by every
  // terminal, and so marks the end of all the answers.
  enter(probe_.request + colour_probe_.request());
  decoder_.emplace(term::sjis_codec(), description_.keys, suspend_character(tty_->modes_found()));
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
        renderer_.leave() + modes_.off, signals_.fd(), [this] { return note_signals(); }, true);
  tty_->restore_modes();
  term::SignalRouting::set_fault_reset(-1, {}, nullptr);
}

// Output goes in pieces. A signal that ends the program cuts a long frame
// short between two of them, and makes a terminal that takes nothing more
// be given up on: what it has not taken is lost, and so is all that the
// program would still write.
void Terminal::send(std::string_view bytes) {
  if (output_lost_) return;
  if (!asked_) ask();
  std::string taking = std::exchange(unsent_, {});
  std::string_view rest = bytes;
  if (!taking.empty()) {
    taking += bytes;
    rest = taking;
  }
  for (bool first = true; !rest.empty(); first = false) {
    if (!first && note_signals()) {
      renderer_.invalidate();  // what the terminal shows is anyone's guess
      return;
    }
    const std::size_t end = piece_end(rest, kPieceBytes);
    if (!tty_->write(rest.substr(0, end), signals_.fd(), [this] { return note_signals(); })) {
      output_lost_ = true;
      return;
    }
    rest.remove_prefix(end);
  }
}

// The questions go out with the first frame. Whatever the terminal sent
// before (keys typed ahead, a reply left over from another program) can
// answer none of them: its replies are dropped, its keys kept.
void Terminal::ask() {
  asked_ = true;
  pollfd in{tty_->fd(), POLLIN, 0};
  while (input_open_ && poll(&in, 1, 0) > 0 && (in.revents & POLLIN) != 0) read_input();
  decoder_->take_replies();
  if (!probe_.request.empty()) decoder_->expect_cursor_report();
}

bool Terminal::note_signals() {
  signals_.take(caught_);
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
    // anything and be in any mode. Resized, it may be another terminal
    // taking over this one (a reattached session, a reconnected page),
    // which knows none of the modes: they go out again before the repaint.
    if (caught.continued)
      enter({});
    else
      unsent_ = modes_.on;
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
  take_decoded();  // what came while it was stopping
  redraw();
}

void Terminal::take_new_size() {
  TerminalSize size = tty_->size();
  // A terminal that tells no size is taken to be just large enough.
  if (size.rows == 0 || size.columns == 0) size = {kScreenRows, kScreenColumns};
  renderer_.resize(size);
}

void Terminal::present(const CellScreen& screen, std::optional<CursorPosition> cursor) {
  send(renderer_.frame(screen, cursor));
}

void Terminal::redraw() { send(renderer_.repaint()); }

bool Terminal::awaiting_answers() const {
  return decoder_->expecting_cursor_report() || colour_probe_.awaiting();
}

// Answers still on their way (the width probe's, the colour question's)
// are waited for a moment in all, however much else comes meanwhile: come
// later, they would be typed into whatever reads the terminal next. The
// answers are taken as they come; the events that come with them stay with
// the decoder for after a stop.
void Terminal::take_late_report() {
  const double give_up = now_seconds() + kLateReportSeconds;
  pollfd in{tty_->fd(), POLLIN, 0};
  while (input_open_ && awaiting_answers()) {
    const int ready = poll(&in, 1, milliseconds_until(give_up));
    if (ready == 0 || (ready < 0 && errno != EINTR)) break;
    if (in.revents & POLLIN) {
      read_input();
      for (const term::Reply& reply : decoder_->take_replies()) take_reply(reply);
    } else if (in.revents & (POLLHUP | POLLERR | POLLNVAL)) {
      hung_up();
    }
  }
  // A stop typed now is the one under way, or comes too late to matter.
  decoder_->take_stop();
}

void Terminal::hung_up() {
  if (!input_open_) return;
  input_open_ = false;
  events_.push_back(Event::terminate_request(SIGHUP));
}

// Reads, in one go, what the terminal has to give, and decodes it.
void Terminal::read_input() {
  char buffer[4096];
  const ssize_t n = read(tty_->fd(), buffer, sizeof buffer);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
  if (n <= 0) {
    hung_up();
    return;
  }
  decoder_->feed(std::string_view(buffer, static_cast<std::size_t>(n)), now_seconds());
}

// True when the answer changes how the terminal draws: how wide, or in
// which colours.
bool Terminal::take_reply(const term::Reply& reply) {
  if (reply.kind != term::Reply::Kind::CursorPosition) {
    if (!colour_probe_.take(reply)) return false;
    renderer_.set_colours(colour_probe_.depth());
    return true;
  }
  const term::AmbiguousWidth width = term::width_from_reported_column(reply.numbers[1]);
  if (width == converter_.ambiguous_width()) return false;
  converter_.set_ambiguous_width(width);
  return true;
}

// Takes what the decoder gave: the answers, and the events, placed on the
// screen. True when the screen is to be drawn again for an answer.
bool Terminal::take_decoded() {
  bool redraw_due = false;
  for (const term::Reply& reply : decoder_->take_replies()) redraw_due |= take_reply(reply);
  const std::size_t before = events_.size();
  for (Event& e : decoder_->take_events()) events_.push_back(std::move(e));
  for (std::size_t i = before; i < events_.size(); ++i) {
    Event& e = events_[i];
    // Mouse reports name terminal cells; the screen stands where the
    // renderer puts it.
    if (e.type == Event::Type::MousePress || e.type == Event::Type::MouseRelease ||
        e.type == Event::Type::MouseWheel) {
      e.row -= renderer_.top();
      e.col -= renderer_.left();
    }
  }
  if (renderer_.too_small()) {
    // Nothing the user can see to act on: only Ctrl+C counts, and a key
    // where any key is awaited (the message asking for room is all there
    // is to see, and it ends as at any size).
    std::erase_if(events_, [&, i = std::size_t{0}](const Event& e) mutable {
      return i++ >= before && e.type != Event::Type::Break &&
             !(any_key_awaited_ && e.type == Event::Type::Key);
    });
  }
  return redraw_due;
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
  // Without a time-out unless the decoder has begun something.
  const std::optional<double> deadline = input_open_ ? decoder_->deadline() : std::nullopt;
  const int ready = poll(fds, count, deadline ? milliseconds_until(*deadline) : -1);
  if (ready < 0) {
    if (errno == EINTR) return;
    throw std::runtime_error("poll failed");
  }
  if (fds[0].revents & POLLIN) handle_signals();
  if (count < 2) return;
  if (fds[1].revents & POLLIN) {
    read_input();
  } else if (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) {
    hung_up();
  } else if (ready == 0) {
    decoder_->expire(now_seconds());
  }
  if (take_decoded()) redraw();
  // The suspend character stops the program as SIGTSTP does.
  if (decoder_->take_stop()) caught_.stop = true;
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
  any_key_awaited_ = true;
  const Event answer = next_key();
  any_key_awaited_ = false;
  return answer;
}

Event Terminal::next_key() {
  for (;;) {
    // With the output gone there is no question on the screen to answer.
    if (output_lost_ && events_.empty()) return Event::key_event(Key::None);
    const Event e = wait_event();
    if (e.type == Event::Type::Terminate || e.type == Event::Type::Key || e.type == Event::Type::Break)
      return e;
  }
}

}  // namespace

std::unique_ptr<Backend> open_terminal(term::Contrast contrast) {
  if (g_terminal_open) throw std::logic_error("the terminal is already open");
  term::init_locale();
  auto tty = std::make_unique<term::Tty>();
  const char* term = std::getenv("TERM");
  auto description = term::load_terminal_description(term, tty->fd());
  auto terminal =
      std::make_unique<Terminal>(std::move(tty), std::move(description), term ? term : "", contrast);
  g_terminal_open = true;
  return terminal;
}

std::string to_locale_text(std::string_view sjis) {
  term::init_locale();
  static const term::CellConverter converter(term::AmbiguousWidth::Narrow);
  return converter.text(sjis);
}

}  // namespace tk
