#include "toolkit/terminal/terminal.h"

#define NCURSES_WIDECHAR 1
#include <curses.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cwchar>
#include <deque>
#include <stdexcept>
#include <vector>

#include "toolkit/terminal/input_decoder.h"
#include "toolkit/terminal/terminal_text.h"
#include "toolkit/terminal/width_probe.h"
#include "toolkit/terminal/write_all.h"
#include "toolkit/text_layout.h"

namespace tk {

namespace {

using term::AmbiguousWidth;
using term::AnsiColours;
using term::TermChar;
using term::write_all;

constexpr int kProbeTimeoutMs = 120;
constexpr wchar_t kBoxHorizontal = 0x2500;  // ─, of ambiguous width

// What is written to the terminal when the program dies of a fatal signal:
// mouse reporting and keypad mode off, attributes reset, cursor shown, the
// alternate screen left. Fixed, so the handler needs nothing but write().
constexpr char kFatalReset[] =
    "\x1b[?1000l\x1b[?1002l\x1b[?1003l\x1b[?1006l\x1b[?1l\x1b>\x1b[0m\x1b[?25h\x1b[?1049l\r\n";
// Written after curses has given the terminal back, in case the terminal
// description did not cover all of it.
constexpr char kLeaveReset[] = "\x1b[?1000l\x1b[?1002l\x1b[?1003l\x1b[?1006l\x1b[0m\x1b[?25h";

// ---------------------------------------------------------------------------
// Signals: the handlers only write the signal's number into a pipe that the
// event loop polls, except for fatal signals, which give the terminal back.

int g_signal_pipe[2] = {-1, -1};
termios g_saved_termios;
bool g_have_termios = false;

void on_signal(int sig) {
  const int saved_errno = errno;
  const auto byte = static_cast<unsigned char>(sig);
  [[maybe_unused]] ssize_t n = write(g_signal_pipe[1], &byte, 1);
  errno = saved_errno;
}

void on_fatal_signal(int sig) {
  [[maybe_unused]] ssize_t n = write(STDOUT_FILENO, kFatalReset, sizeof kFatalReset - 1);
  if (g_have_termios) tcsetattr(STDOUT_FILENO, TCSANOW, &g_saved_termios);
  // The handler was reset to the default action on entry: the signal goes
  // on as soon as this returns.
  raise(sig);
}

constexpr std::array kRoutedSignals = {SIGINT, SIGTERM, SIGHUP, SIGWINCH};
constexpr std::array kFatalSignals = {SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

sigset_t routed_signal_set() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig : kRoutedSignals) sigaddset(&set, sig);
  return set;
}

// Keeps the routed signals waiting while a frame goes out, so no escape
// sequence is cut in two.
class SignalsHeld {
 public:
  SignalsHeld() {
    const sigset_t set = routed_signal_set();
    sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~SignalsHeld() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
  SignalsHeld(const SignalsHeld&) = delete;
  SignalsHeld& operator=(const SignalsHeld&) = delete;

 private:
  sigset_t old_;
};

// The terminal modes as found, the signal pipe and the handlers; undone in
// reverse order. Set up before curses, so curses installs no handlers of
// its own.
class SignalRouting {
 public:
  SignalRouting() {
    // Curses sets the modes through the output's descriptor: so do we.
    g_have_termios = tcgetattr(STDOUT_FILENO, &g_saved_termios) == 0;
    if (pipe2(g_signal_pipe, O_NONBLOCK | O_CLOEXEC) != 0) throw std::runtime_error("no signal pipe");
    struct sigaction routed {};
    routed.sa_handler = on_signal;
    sigemptyset(&routed.sa_mask);
    routed.sa_flags = 0;  // no SA_RESTART: poll() returns for every signal
    for (std::size_t i = 0; i < kRoutedSignals.size(); ++i) {
      sigaction(kRoutedSignals[i], &routed, &old_routed_[i]);
    }
    struct sigaction fatal {};
    fatal.sa_handler = on_fatal_signal;
    sigemptyset(&fatal.sa_mask);
    fatal.sa_flags = SA_RESETHAND;
    for (std::size_t i = 0; i < kFatalSignals.size(); ++i) {
      sigaction(kFatalSignals[i], &fatal, &old_fatal_[i]);
    }
  }
  ~SignalRouting() {
    for (std::size_t i = 0; i < kFatalSignals.size(); ++i) sigaction(kFatalSignals[i], &old_fatal_[i], nullptr);
    for (std::size_t i = 0; i < kRoutedSignals.size(); ++i) {
      sigaction(kRoutedSignals[i], &old_routed_[i], nullptr);
    }
    close(g_signal_pipe[0]);
    close(g_signal_pipe[1]);
    g_signal_pipe[0] = g_signal_pipe[1] = -1;
    if (g_have_termios) tcsetattr(STDOUT_FILENO, TCSADRAIN, &g_saved_termios);
    g_have_termios = false;
  }
  SignalRouting(const SignalRouting&) = delete;
  SignalRouting& operator=(const SignalRouting&) = delete;

  int fd() const { return g_signal_pipe[0]; }

 private:
  std::array<struct sigaction, kRoutedSignals.size()> old_routed_{};
  std::array<struct sigaction, kFatalSignals.size()> old_fatal_{};
};

// ---------------------------------------------------------------------------
// Curses itself: set up in raw mode with the mouse, given back on the way out.

// Mouse reporting: presses and releases (1000), in the SGR form (1006) where
// the terminal knows it. The reports are read by the input decoder, not by
// curses, whose parser drops a press it believes a drag, blocks on a button
// outside its mask and reads a broken report on into the next sequence.
constexpr int kMaxReadErrors = 64;

constexpr char kMouseOn[] = "\x1b[?1000h\x1b[?1006h";

class CursesSession {
 public:
  CursesSession() {
    screen_ = newterm(nullptr, stdout, stdin);
    if (screen_ == nullptr) throw std::runtime_error("the terminal type in TERM is not known");
    set_term(screen_);
    raw();
    noecho();
    nonl();
    intrflush(stdscr, FALSE);
    keypad(stdscr, TRUE);
    nodelay(stdscr, TRUE);
    set_escdelay(25);
    // Cells only ever change in place: no scrolling, no inserting or
    // deleting characters that would move what the backend drew itself.
    scrollok(stdscr, FALSE);
    idlok(stdscr, FALSE);
    idcok(stdscr, FALSE);
    leaveok(stdscr, TRUE);
    // Every update is finished, even with keys waiting: what was written
    // behind curses' back assumes the whole frame is out.
    typeahead(-1);
    if (has_colors()) {
      start_color();
      // Colour pair 0, which curses returns to after every update, is then
      // the terminal's own: the reset costs less.
      use_default_colors();
    }
    keyok(KEY_MOUSE, FALSE);
    // Hiding the cursor also sends out everything curses has queued so far
    // (the alternate screen and keypad mode); the mouse comes after.
    curs_set(0);
    write_all(STDOUT_FILENO, kMouseOn);
  }
  ~CursesSession() {
    curs_set(1);
    attrset(A_NORMAL);
    endwin();
    write_all(STDOUT_FILENO, kLeaveReset);
    delscreen(screen_);
  }
  CursesSession(const CursesSession&) = delete;
  CursesSession& operator=(const CursesSession&) = delete;

 private:
  SCREEN* screen_;
};

// How wide the terminal draws box lines and the like. Only worth asking
// where the locale says one column and has the character at all.
AmbiguousWidth ambiguous_width(bool can_ask) {
  const int locale_width = wcwidth(kBoxHorizontal);
  if (locale_width == 2) return AmbiguousWidth::Wide;
  if (!can_ask || locale_width != 1) return AmbiguousWidth::Narrow;
  const std::string probe = term::to_multibyte(std::wstring(1, kBoxHorizontal));
  return term::probe_ambiguous_width(STDIN_FILENO, STDOUT_FILENO, probe, kProbeTimeoutMs);
}

Key key_for_code(wint_t code) {
  switch (code) {
    case KEY_ENTER: return Key::Enter;
    case KEY_BTAB: return Key::BackTab;
    case KEY_UP: return Key::Up;
    case KEY_DOWN: return Key::Down;
    case KEY_LEFT: return Key::Left;
    case KEY_RIGHT: return Key::Right;
    case KEY_HOME: return Key::Home;
    case KEY_END: return Key::End;
    case KEY_PPAGE: return Key::PageUp;
    case KEY_NPAGE: return Key::PageDown;
    case KEY_BACKSPACE: return Key::Backspace;
    case KEY_DC: return Key::Delete;
    case KEY_F(10): return Key::F10;
    default: return Key::None;
  }
}

const cchar_t* line_char(Glyph glyph) {
  switch (glyph) {
    case Glyph::HLine: return WACS_HLINE;
    case Glyph::VLine: return WACS_VLINE;
    case Glyph::TopLeft: return WACS_ULCORNER;
    case Glyph::TopRight: return WACS_URCORNER;
    case Glyph::BottomLeft: return WACS_LLCORNER;
    case Glyph::BottomRight: return WACS_LRCORNER;
    case Glyph::DoubleHLine: return WACS_D_HLINE;
    case Glyph::DoubleVLine: return WACS_D_VLINE;
    case Glyph::DoubleTopLeft: return WACS_D_ULCORNER;
    case Glyph::DoubleTopRight: return WACS_D_URCORNER;
    case Glyph::DoubleBottomLeft: return WACS_D_LLCORNER;
    case Glyph::DoubleBottomRight: return WACS_D_LRCORNER;
    case Glyph::None: break;
  }
  return nullptr;
}

std::string capability(const char* name) {
  const char* value = tigetstr(name);
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
  return value;
}

bool is_pair_at(const CellScreen& screen, int row, int col) {
  return screen.at(row, col).part == CellPart::Lead && col + 1 < screen.columns() &&
         screen.at(row, col + 1).part == CellPart::Trail;
}

// ---------------------------------------------------------------------------

bool g_terminal_open = false;

class Terminal final : public Backend {
 public:
  Terminal();
  ~Terminal() override { g_terminal_open = false; }
  Terminal(const Terminal&) = delete;
  Terminal& operator=(const Terminal&) = delete;

  void present(const CellScreen& screen, std::optional<CursorPosition> cursor) override;
  Event wait_event() override;
  void wait_any_key() override;

 private:
  bool too_small() const { return LINES < kScreenRows || COLS < kScreenColumns; }
  int top() const { return (LINES - kScreenRows) / 2; }
  int left() const { return (COLS - kScreenColumns) / 2; }

  void draw();
  void draw_margin();
  void draw_unit(int row, int col, bool pair);
  void put(int y, int x, const TermChar& tc, const Cell& colours);
  void write_self_drawn(const std::vector<bool>& rows);
  void set_cursor(std::optional<CursorPosition> cursor);
  void show_size_message();
  void resize();

  short pair_for(const AnsiColours& colours);
  attr_t attributes(const AnsiColours& colours) const;
  std::string sgr(const AnsiColours& colours) const;

  void wait_for_input();
  void read_signals();
  void read_input();

  SignalRouting signals_;
  CursesSession curses_;
  const bool input_is_terminal_ = isatty(STDIN_FILENO) == 1;
  bool input_open_ = input_is_terminal_;
  const AmbiguousWidth ambiguous_;
  const term::CellConverter converter_;
  const term::SjisCodec codec_;
  std::deque<Event> events_;
  term::InputDecoder decoder_{codec_, events_};

  const int colours_ = has_colors() ? COLORS : 0;
  std::array<short, 256> pairs_{};
  short next_pair_ = 1;
  std::string sgr0_ = capability("sgr0"), setaf_ = capability("setaf"), setab_ = capability("setab");
  std::string bold_ = capability("bold"), rev_ = capability("rev"), cup_ = capability("cup");

  CellScreen wanted_;
  std::optional<CursorPosition> wanted_cursor_;
  std::optional<CellScreen> shown_;  // none: the terminal must be drawn afresh
  bool cursor_visible_ = false;
};

Terminal::Terminal()
    : ambiguous_(ambiguous_width(input_is_terminal_)), converter_(ambiguous_) {
  if (too_small()) show_size_message();
}

// --- output ----------------------------------------------------------------

short Terminal::pair_for(const AnsiColours& colours) {
  if (colours_ == 0) return 0;
  short& pair = pairs_[static_cast<std::size_t>(colours.fg * 16 + colours.bg)];
  if (pair == 0 && next_pair_ < COLOR_PAIRS) {
    init_pair(next_pair_, static_cast<short>(colours.fg), static_cast<short>(colours.bg));
    pair = next_pair_++;
  }
  return pair;
}

attr_t Terminal::attributes(const AnsiColours& colours) const {
  return (colours.bold ? A_BOLD : A_NORMAL) | (colours.reverse ? A_REVERSE : A_NORMAL);
}

std::string Terminal::sgr(const AnsiColours& colours) const {
  std::string out = sgr0_;
  if (colours.bold && !bold_.empty()) out += bold_;
  if (colours.reverse && !rev_.empty()) out += rev_;
  if (colours_ > 0 && !setaf_.empty() && !setab_.empty()) {
    out += tiparm(setaf_.c_str(), colours.fg);
    out += tiparm(setab_.c_str(), colours.bg);
  }
  return out;
}

void Terminal::put(int y, int x, const TermChar& tc, const Cell& colours) {
  const AnsiColours ansi = term::ansi_colours(colours.fg, colours.bg, colours_);
  const short pair = pair_for(ansi);
  attr_t attrs = attributes(ansi);
  wchar_t text[CCHARW_MAX + 1] = {tc.wc, 0};
  if (const cchar_t* line = tc.line != Glyph::None ? line_char(tc.line) : nullptr) {
    attr_t line_attrs = 0;
    short line_pair = 0;
    getcchar(line, text, &line_attrs, &line_pair, nullptr);
    attrs |= line_attrs;
  }
  cchar_t cc;
  setcchar(&cc, text, attrs, pair, nullptr);
  mvadd_wchnstr(y, x, &cc, 1);
}

void Terminal::draw_unit(int row, int col, bool pair) {
  const int y = top() + row;
  const int x = left() + col;
  const Cell& cell = wanted_.at(row, col);
  if (!pair) {
    put(y, x, converter_.single(cell.byte, cell.glyph), cell);
    return;
  }
  const Cell& trail = wanted_.at(row, col + 1);
  const TermChar tc = converter_.pair(cell.byte, trail.byte);
  if (tc.self_drawn || tc.padded) {
    // Curses gets one column or none for the character, the other cell is
    // a blank.
    put(y, x, tc.self_drawn ? TermChar{} : tc, cell);
    put(y, x + 1, TermChar{}, trail);
  } else {
    put(y, x, tc, cell);
  }
}

void Terminal::draw_margin() {
  const Cell& margin = wanted_.margin();
  const TermChar tc = converter_.single(margin.byte, margin.glyph);
  const int bottom = top() + kScreenRows;
  const int right = left() + kScreenColumns;
  for (int y = 0; y < LINES; ++y) {
    for (int x = 0; x < COLS; ++x) {
      if (y >= top() && y < bottom && x == left()) x = right;
      if (x < COLS) put(y, x, tc, margin);
    }
  }
}

// Characters curses believes one column wide and the terminal draws in two:
// curses holds two blanks for each, and they are written over them once
// curses is done. Curses may rewrite the blanks in any row it updates (it
// moves the cursor right by printing what it thinks is there), so every
// such character in those rows is written again.
void Terminal::write_self_drawn(const std::vector<bool>& rows) {
  if (ambiguous_ != AmbiguousWidth::Wide || cup_.empty()) return;
  std::string out;
  for (int row = 0; row < kScreenRows; ++row) {
    if (!rows[static_cast<std::size_t>(row)]) continue;
    for (int col = 0; col < kScreenColumns; ++col) {
      if (!is_pair_at(wanted_, row, col)) continue;
      const Cell& cell = wanted_.at(row, col);
      const TermChar tc = converter_.pair(cell.byte, wanted_.at(row, col + 1).byte);
      if (tc.self_drawn) {
        out += tiparm(cup_.c_str(), top() + row, left() + col);
        out += sgr(term::ansi_colours(cell.fg, cell.bg, colours_));
        out += term::to_multibyte(std::wstring(1, tc.wc));
      }
      ++col;
    }
  }
  if (out.empty()) return;
  // Save and restore the cursor and attributes around them, so curses'
  // idea of the terminal stays true.
  write_all(STDOUT_FILENO, "\x1b" "7" + out + "\x1b" "8");
}

void Terminal::set_cursor(std::optional<CursorPosition> cursor) {
  const bool visible = cursor && wanted_.bounds().contains(cursor->row, cursor->col);
  leaveok(stdscr, visible ? FALSE : TRUE);
  if (visible) wmove(stdscr, top() + cursor->row, left() + cursor->col);
  if (visible != cursor_visible_) {
    curs_set(visible ? 1 : 0);
    cursor_visible_ = visible;
  }
}

void Terminal::draw() {
  SignalsHeld held;
  const bool afresh = !shown_;
  const bool new_margin = afresh || shown_->margin() != wanted_.margin();
  if (new_margin) draw_margin();
  std::vector<bool> changed_rows(kScreenRows, new_margin);
  for (int row = 0; row < kScreenRows; ++row) {
    for (int col = 0; col < kScreenColumns;) {
      const bool pair = is_pair_at(wanted_, row, col);
      const int width = pair ? 2 : 1;
      bool changed = afresh;
      for (int i = 0; i < width && !changed; ++i) changed = shown_->at(row, col + i) != wanted_.at(row, col + i);
      if (changed) {
        draw_unit(row, col, pair);
        changed_rows[static_cast<std::size_t>(row)] = true;
      }
      col += width;
    }
  }
  set_cursor(wanted_cursor_);
  if (cursor_visible_) changed_rows[static_cast<std::size_t>(wanted_cursor_->row)] = true;
  wnoutrefresh(stdscr);
  doupdate();
  write_self_drawn(changed_rows);
  shown_ = wanted_;
}

void Terminal::present(const CellScreen& screen, std::optional<CursorPosition> cursor) {
  if (screen.rows() != kScreenRows || screen.columns() != kScreenColumns) {
    throw std::invalid_argument("the terminal shows an 80x25 screen");
  }
  wanted_ = screen;
  wanted_cursor_ = cursor;
  if (!too_small()) draw();
}

void Terminal::show_size_message() {
  static constexpr std::string_view kLines[] = {
      "ウィンドウを 80x25 いじょうに", "ひろげてください", "", "Please make the window", "at least 80x25"};
  constexpr int kCount = static_cast<int>(std::size(kLines));
  SignalsHeld held;
  attrset(A_NORMAL);
  erase();
  for (int i = 0; i < kCount; ++i) {
    const std::string_view line = kLines[i];
    // Shift-JIS: a character's bytes are its columns.
    std::size_t fit = 0;
    int chars = 0;
    while (fit < line.size() && static_cast<int>(fit + display_char_length(line, fit)) <= COLS) {
      fit += display_char_length(line, fit);
      ++chars;
    }
    const int y = (LINES - kCount) / 2 + i;
    const int x = (COLS - static_cast<int>(fit)) / 2;
    if (y >= 0 && y < LINES) mvaddnwstr(y, x, converter_.text(line).c_str(), chars);
  }
  leaveok(stdscr, TRUE);
  if (cursor_visible_) {
    curs_set(0);
    cursor_visible_ = false;
  }
  wnoutrefresh(stdscr);
  doupdate();
  shown_.reset();
}

void Terminal::resize() {
  winsize size{};
  if (ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_row > 0 && size.ws_col > 0) {
    resizeterm(size.ws_row, size.ws_col);
  }
  shown_.reset();
  if (too_small()) {
    show_size_message();
  } else {
    draw();
  }
}

// --- input -----------------------------------------------------------------

void Terminal::read_signals() {
  bool resized = false;
  unsigned char sig;
  while (read(signals_.fd(), &sig, 1) == 1) {
    if (sig == SIGWINCH) {
      resized = true;
    } else if (sig == SIGINT) {
      Event brk;
      brk.type = Event::Type::Break;
      events_.push_back(brk);
    } else {
      Event end;
      end.type = Event::Type::Terminate;
      end.signal = sig;
      events_.push_back(end);
    }
  }
  if (resized) resize();
}

bool input_waiting() {
  pollfd fd{STDIN_FILENO, POLLIN, 0};
  return poll(&fd, 1, 0) > 0 && (fd.revents & POLLIN) != 0;
}

void Terminal::read_input() {
  const std::size_t before = events_.size();
  wint_t wc;
  // Curses also answers ERR for a byte that is no character of the locale,
  // with more input behind it. Input is over when the terminal has nothing
  // more to read and curses, asked once more, has nothing kept back either;
  // the cap ends a run of errors that a closed terminal would make endless.
  for (int errors = 0; errors < kMaxReadErrors;) {
    const int got = wget_wch(stdscr, &wc);
    if (got == ERR) {
      ++errors;
      const bool more = input_waiting();
      if (more) decoder_.invalid_byte();
      if (!more && errors >= 2) break;
      continue;
    }
    errors = 0;
    if (got == KEY_CODE_YES) {
      decoder_.key(key_for_code(wc));
    } else {
      decoder_.character(static_cast<wchar_t>(wc));
    }
  }
  decoder_.end_of_input();
  // Mouse reports name terminal cells; the screen stands centred in them.
  for (std::size_t i = before; i < events_.size(); ++i) {
    Event& e = events_[i];
    if (e.type != Event::Type::MousePress && e.type != Event::Type::MouseRelease) continue;
    e.row -= top();
    e.col -= left();
  }
  if (too_small()) {
    // Nothing the user can see to act on: only Ctrl+C counts.
    std::erase_if(events_, [&, i = std::size_t{0}](const Event& e) mutable {
      return i++ >= before && e.type != Event::Type::Break;
    });
  }
}

void Terminal::wait_for_input() {
  pollfd fds[2] = {{signals_.fd(), POLLIN, 0}, {STDIN_FILENO, POLLIN, 0}};
  const nfds_t count = input_open_ ? 2 : 1;
  if (poll(fds, count, -1) < 0) {
    if (errno == EINTR) return;
    throw std::runtime_error("poll failed");
  }
  if (fds[0].revents & POLLIN) read_signals();
  if (count < 2) return;
  if (fds[1].revents & POLLIN) {
    read_input();
  } else if (fds[1].revents & (POLLHUP | POLLERR | POLLNVAL)) {
    // The terminal has gone away: end as on a hang-up.
    input_open_ = false;
    Event end;
    end.type = Event::Type::Terminate;
    end.signal = SIGHUP;
    events_.push_back(end);
  }
}

Event Terminal::wait_event() {
  while (events_.empty()) wait_for_input();
  Event event = std::move(events_.front());
  events_.pop_front();
  return event;
}

void Terminal::wait_any_key() {
  if (!input_is_terminal_) return;
  // Keys typed before the question was shown do not answer it.
  std::erase_if(events_, [](const Event& e) {
    return e.type == Event::Type::Key || e.type == Event::Type::MousePress ||
           e.type == Event::Type::MouseRelease;
  });
  for (;;) {
    while (!events_.empty()) {
      const Event::Type type = events_.front().type;
      if (type == Event::Type::Terminate || !input_open_) return;  // left for wait_event
      events_.pop_front();
      if (type == Event::Type::Key || type == Event::Type::Break) return;
    }
    if (!input_open_) return;
    wait_for_input();
  }
}

}  // namespace

std::unique_ptr<Backend> open_terminal() {
  if (g_terminal_open) throw std::logic_error("the terminal is already open");
  if (isatty(STDOUT_FILENO) != 1) throw std::runtime_error("the output is not a terminal");
  term::init_locale();
  auto terminal = std::make_unique<Terminal>();
  g_terminal_open = true;
  return terminal;
}

std::string to_locale_text(std::string_view sjis) {
  term::init_locale();
  static const term::CellConverter converter(AmbiguousWidth::Narrow);
  return term::to_multibyte(converter.text(sjis));
}

}  // namespace tk
