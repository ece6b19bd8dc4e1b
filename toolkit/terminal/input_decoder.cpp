// SPDX-License-Identifier: MIT
#include "toolkit/terminal/input_decoder.h"

#include <poll.h>
#include <unistd.h>

#include <cerrno>

namespace tk::term {

namespace {

constexpr unsigned char kEsc = 0x1B;
constexpr wchar_t kCtrlC = 0x03;
constexpr std::string_view kPasteStart = "200";  // with the final ~
constexpr std::string_view kPasteEnd = "\x1b[201~";

bool is_control(wchar_t wc) { return wc < 0x20 || (wc >= 0x7F && wc < 0xA0); }

// Keys in the forms terminals send outside keypad mode, and those the
// terminal description may not list.
Key cursor_key(char final) {
  switch (final) {
    case 'A': return Key::Up;
    case 'B': return Key::Down;
    case 'C': return Key::Right;
    case 'D': return Key::Left;
    case 'H': return Key::Home;
    case 'F': return Key::End;
    default: return Key::None;
  }
}

Key tilde_key(std::string_view number) {
  if (number == "1" || number == "7") return Key::Home;
  if (number == "4" || number == "8") return Key::End;
  if (number == "3") return Key::Delete;
  if (number == "5") return Key::PageUp;
  if (number == "6") return Key::PageDown;
  if (number == "21") return Key::F10;
  return Key::None;
}

// Longer parameter strings are no report or key anyone sends: the sequence
// is still swallowed, but its bytes are not kept.
constexpr std::size_t kMaxParams = 32;

// The numbers of "a;b" or "a;b;c"; false unless there are exactly `count`.
template <std::size_t count>
bool numbers_of(std::string_view text, int (&numbers)[count]) {
  std::size_t n = 0;
  int value = 0;
  bool digits = false;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      if (value > 100000) return false;
      value = value * 10 + (c - '0');
      digits = true;
    } else if (c == ';' && digits && n + 1 < count) {
      numbers[n++] = value;
      value = 0;
      digits = false;
    } else {
      return false;
    }
  }
  if (!digits || n + 1 != count) return false;
  numbers[n] = value;
  return true;
}

}  // namespace

InputDecoder::Read InputDecoder::read_from(int fd) {
  char buffer[4096];
  const ssize_t n = read(fd, buffer, sizeof buffer);
  if (n < 0 && (errno == EAGAIN || errno == EINTR)) return Read::Nothing;
  if (n <= 0) return Read::HungUp;
  feed(std::string_view(buffer, static_cast<std::size_t>(n)));
  return Read::Input;
}

void InputDecoder::await_cursor_report(int fd, int timeout_ms) {
  pollfd in{fd, POLLIN, 0};
  while (expecting_report_ && poll(&in, 1, timeout_ms) > 0 && (in.revents & POLLIN) != 0) {
    if (read_from(fd) == Read::HungUp) return;
  }
}

void InputDecoder::feed(std::string_view bytes) {
  for (const char c : bytes) byte(static_cast<unsigned char>(c));
}

void InputDecoder::byte(unsigned char b) {
  switch (state_) {
    case State::Ground: break;
    case State::Escape: after_escape(b); return;
    case State::Csi: csi(b); return;
    case State::Ss3: ss3(b); return;
    case State::X10Mouse: x10_byte(b); return;
    case State::Paste: paste_byte(b); return;
  }
  if (b < 0x80 && !mb_partial_) {
    character(b);
  } else {
    multibyte(b);
  }
}

// A byte of a character in the locale's encoding. One that cannot go on
// the character so far begins anew; one that begins nothing is dropped.
void InputDecoder::multibyte(unsigned char b) {
  const char c = static_cast<char>(b);
  wchar_t wc = 0;
  const std::size_t n = std::mbrtowc(&wc, &c, 1, &mb_);
  if (n == static_cast<std::size_t>(-2)) {
    mb_partial_ = true;
    return;
  }
  const bool was_partial = std::exchange(mb_partial_, false);
  if (n == static_cast<std::size_t>(-1)) {
    mb_ = {};
    if (was_partial) {
      byte(b);
    } else if (std::exchange(alt_, false)) {
      out_.push_back(Event::key_event(Key::Escape));
    }
    return;
  }
  if (state_ == State::Paste) {
    paste_character(wc);
  } else {
    character(wc);
  }
}

void InputDecoder::character(wchar_t wc) {
  if (std::exchange(alt_, false)) {
    if (is_control(wc)) {
      out_.push_back(Event::key_event(Key::Escape));
      plain(wc);
    } else {
      typed(Key::Alt, wc);
    }
    return;
  }
  plain(wc);
}

void InputDecoder::typed(Key key, wchar_t wc) {
  std::string bytes = codec_.encode(wc);
  if (!bytes.empty()) out_.push_back(Event::key_event(key, std::move(bytes)));
}

void InputDecoder::plain(wchar_t wc) {
  switch (wc) {
    case kEsc: state_ = State::Escape; return;
    case L'\r':
    case L'\n': out_.push_back(Event::key_event(Key::Enter)); return;
    case L'\t': out_.push_back(Event::key_event(Key::Tab)); return;
    case 0x08:
    case 0x7F: out_.push_back(Event::key_event(Key::Backspace)); return;
    case kCtrlC: out_.push_back(Event::break_request()); return;
    default:
      if (!is_control(wc)) typed(Key::Char, wc);
  }
}

void InputDecoder::after_escape(unsigned char b) {
  state_ = State::Ground;
  if (b == '[') {
    state_ = State::Csi;
    params_.clear();
  } else if (b == 'O') {
    state_ = State::Ss3;
  } else if (b == kEsc) {
    out_.push_back(Event::key_event(Key::Escape));
    state_ = State::Escape;
  } else {
    // Alt with a key, or the Escape key and then a control.
    alt_ = true;
    byte(b);
  }
}

void InputDecoder::flush_escape() {
  if (state_ != State::Escape) return;
  state_ = State::Ground;
  out_.push_back(Event::key_event(Key::Escape));
}

void InputDecoder::csi(unsigned char b) {
  // Parameter and intermediate bytes go on; a final byte ends the
  // sequence; anything else breaks it off and stands for itself.
  if (b >= 0x20 && b <= 0x3F) {
    if (params_.size() <= kMaxParams) params_.push_back(static_cast<char>(b));
    return;
  }
  state_ = State::Ground;
  if (b >= 0x40 && b <= 0x7E) {
    end_csi(static_cast<char>(b));
  } else if (b != 0x7F) {
    byte(b);
  }
}

void InputDecoder::ss3(unsigned char b) {
  state_ = State::Ground;
  if (b < 0x20 || b > 0x7E) {
    if (b != 0x7F) byte(b);
    return;
  }
  const char final = static_cast<char>(b);
  if (known_key(std::string("\x1bO") + final)) return;
  const Key key = cursor_key(final);
  if (key != Key::None) out_.push_back(Event::key_event(key));
}

bool InputDecoder::known_key(std::string_view sequence) {
  for (const auto& [sent, key] : keys_) {
    if (sent == sequence) {
      out_.push_back(Event::key_event(key));
      return true;
    }
  }
  return false;
}

void InputDecoder::end_csi(char final) {
  if (params_.size() > kMaxParams) return;
  if (known_key("\x1b[" + params_ + final)) return;
  const std::string_view params = params_;
  if (params.empty() && final == 'M') {
    state_ = State::X10Mouse;
    x10_.clear();
  } else if (!params.empty() && params[0] == '<' && (final == 'M' || final == 'm')) {
    sgr_mouse(final == 'M');
  } else if (params == kPasteStart && final == '~') {
    state_ = State::Paste;
    paste_.clear();
    paste_end_ = 0;
    paste_after_cr_ = false;
  } else if (final == 'R' && expecting_report_) {
    int n[2];
    if (numbers_of(params, n)) {
      expecting_report_ = false;
      reported_column_ = n[1];
    }
  } else if (params.empty() && final == 'Z') {
    out_.push_back(Event::key_event(Key::BackTab));
  } else if (final == '~') {
    const Key key = tilde_key(params);
    if (key != Key::None) out_.push_back(Event::key_event(key));
  } else if (params.empty()) {
    const Key key = cursor_key(final);
    if (key != Key::None) out_.push_back(Event::key_event(key));
  }
}

void InputDecoder::sgr_mouse(bool press) {
  int n[3];
  if (numbers_of(std::string_view(params_).substr(1), n) && n[1] >= 1 && n[2] >= 1) {
    mouse(n[0], press, n[2] - 1, n[1] - 1);
  }
}

// Three raw bytes, each 32 more than its value (past column 94 they are no
// character of any encoding). A control byte is none of them: the report
// was cut short, and the control begins whatever comes next.
void InputDecoder::x10_byte(unsigned char b) {
  if (b < 0x20) {
    state_ = State::Ground;
    byte(b);
    return;
  }
  x10_.push_back(static_cast<char>(b));
  if (x10_.size() < 3) return;
  state_ = State::Ground;
  const auto value = [&](std::size_t i) { return static_cast<unsigned char>(x10_[i]) - 32; };
  const int code = value(0);
  if (value(1) < 1 || value(2) < 1) return;
  mouse(code, (code & 3) != 3 || (code & 64) != 0, value(2) - 1, value(1) - 1);
}

void InputDecoder::mouse(int code, bool press, int row, int col) {
  constexpr int kModifiers = 4 | 8 | 16, kMotion = 32, kWheel = 64, kExtra = 128;
  code &= ~kModifiers;
  if ((code & (kMotion | kExtra)) != 0) return;
  if ((code & kWheel) != 0) {
    // Up and down; sideways is no use here. A wheel has no release.
    if (press && (code & 3) < 2) out_.push_back(Event::wheel_notch(row, col, (code & 1) != 0 ? 1 : -1));
    return;
  }
  int button = code & 3;
  if (button == 3) {
    // A legacy release: of the button that was pressed.
    button = held_button_ == kLeftButton ? 0 : 2;
    press = false;
  }
  // The middle button is not used.
  if (button != 0 && button != 2) return;
  const int toolkit_button = button == 0 ? kLeftButton : kRightButton;
  if (press) held_button_ = toolkit_button;
  out_.push_back(
      Event::mouse(press ? Event::Type::MousePress : Event::Type::MouseRelease, row, col, toolkit_button));
}

// A paste is text up to its end marker, whatever it holds; bytes that might
// begin the marker are held until it is clear whether they do.
void InputDecoder::paste_byte(unsigned char b) {
  if (static_cast<char>(b) == kPasteEnd[paste_end_]) {
    if (++paste_end_ == kPasteEnd.size()) end_paste();
    return;
  }
  const std::size_t held = std::exchange(paste_end_, 0);
  for (std::size_t i = 0; i < held; ++i) multibyte(static_cast<unsigned char>(kPasteEnd[i]));
  if (b == kEsc) {
    paste_end_ = 1;
    return;
  }
  multibyte(b);
}

// Line breaks become the box's CR, a tab a space; other controls, and
// characters Shift-JIS lacks, are left out.
void InputDecoder::paste_character(wchar_t wc) {
  const bool after_cr = std::exchange(paste_after_cr_, wc == L'\r');
  std::string bytes;
  if (wc == L'\r' || (wc == L'\n' && !after_cr)) {
    bytes = "\r";
  } else if (wc == L'\t') {
    bytes = " ";
  } else if (!is_control(wc)) {
    bytes = codec_.encode(wc);
  }
  if (paste_.size() + bytes.size() <= kMaxPaste) paste_ += bytes;
}

void InputDecoder::end_paste() {
  state_ = State::Ground;
  mb_ = {};
  mb_partial_ = false;
  if (!paste_.empty()) out_.push_back(Event::paste(std::exchange(paste_, {})));
}

}  // namespace tk::term
