// SPDX-License-Identifier: MIT
#include "toolkit/terminal/input_decoder.h"

#include <algorithm>

namespace tk::term {

namespace {

constexpr unsigned char kBel = 0x07, kCan = 0x18, kSub = 0x1A, kEsc = 0x1B, kDel = 0x7F;
constexpr wchar_t kCtrlC = 0x03;
constexpr std::string_view kPasteStart = "200";  // with the final ~
constexpr std::string_view kPasteEnd = "\x1b[201~";

// Longer parameter strings are no key or reply anyone sends: the sequence
// is still read to its end, but its bytes are not kept.
constexpr std::size_t kMaxParams = 128;
// The most of an OSC's text kept: a palette answer
// ("4;255;rgb:ffff/ffff/ffff") with room to spare.
constexpr std::size_t kMaxOsc = 64;

// The bits of a mouse report's code beside the button.
constexpr int kModifiers = 4 | 8 | 16, kMotion = 32, kWheel = 64, kExtra = 128;
// Where a release that cannot tell its position happens: outside every
// window, so it clicks nothing.
constexpr int kNowhere = -1;

bool is_control(wchar_t wc) { return wc < 0x20 || (wc >= 0x7F && wc < 0xA0); }

bool cancels(unsigned char b) { return b == kCan || b == kSub; }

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

// The numbers of "a;b;...", none of them empty; nothing when the text is
// not of that form. An empty text has no numbers.
std::optional<std::vector<int>> numbers_of(std::string_view text) {
  std::vector<int> numbers;
  if (text.empty()) return numbers;
  int value = 0;
  bool digits = false;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      if (value > 100000) return std::nullopt;
      value = value * 10 + (c - '0');
      digits = true;
    } else if (c == ';' && digits) {
      numbers.push_back(value);
      value = 0;
      digits = false;
    } else {
      return std::nullopt;
    }
  }
  if (!digits) return std::nullopt;
  numbers.push_back(value);
  return numbers;
}

// A colour as a terminal spells it ("rgb:afaf/5f5f/0000", "#af5f00").
bool is_colour_text(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c > ' ' && c < 0x7F; });
}

}  // namespace

void InputDecoder::feed(std::string_view bytes, double now) {
  if (bytes.empty()) return;
  last_byte_ = now;
  for (const char c : bytes) byte(static_cast<unsigned char>(c));
}

std::optional<double> InputDecoder::deadline() const {
  if (state_ == State::Ground) return std::nullopt;
  return last_byte_ + (escape_key_pending() ? kEscapeSeconds : kOpenSeconds);
}

void InputDecoder::expire(double now) {
  const std::optional<double> due = deadline();
  if (!due || now < *due) return;
  if (escape_key_pending()) events_.push_back(Event::key_event(Key::Escape));
  // A paste cut off is still what was pasted; a sequence is dropped.
  if (state_ == State::Paste) end_paste();
  state_ = State::Ground;
  string_ending_ = false;
}

// An Escape that may be the key. One that came inside a string is the
// first half of its terminator, and the string's wait goes on.
bool InputDecoder::escape_key_pending() const { return state_ == State::Escape && !string_ending_; }

void InputDecoder::byte(unsigned char b) {
  switch (state_) {
    case State::Ground: break;
    case State::Escape: after_escape(b); return;
    case State::Csi: csi(b); return;
    case State::Ss3: ss3(b); return;
    case State::String: string_byte(b); return;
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
      events_.push_back(Event::key_event(Key::Escape));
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
      events_.push_back(Event::key_event(Key::Escape));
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
  if (!bytes.empty()) events_.push_back(Event::key_event(key, std::move(bytes)));
}

void InputDecoder::plain(wchar_t wc) {
  if (suspend_ && wc == *suspend_) {
    stop_ = true;
    return;
  }
  switch (wc) {
    case kEsc: state_ = State::Escape; return;
    case L'\r':
    case L'\n': events_.push_back(Event::key_event(Key::Enter)); return;
    case L'\t': events_.push_back(Event::key_event(Key::Tab)); return;
    case 0x08:
    case kDel: events_.push_back(Event::key_event(Key::Backspace)); return;
    case kCtrlC: events_.push_back(Event::break_request()); return;
    default:
      if (!is_control(wc)) typed(Key::Char, wc);
  }
}

void InputDecoder::after_escape(unsigned char b) {
  state_ = State::Ground;
  // The Escape that ended a string was its terminator.
  if (std::exchange(string_ending_, false) && b == '\\') {
    end_string();
    return;
  }
  switch (b) {
    case '[': begin_csi(); return;
    case 'O': state_ = State::Ss3; return;
    case ']': begin_string(StringKind::Osc); return;
    case 'P':  // DCS
    case '_':  // APC
    case 'X':  // SOS
    case '^':  // PM
      begin_string(StringKind::Other);
      return;
    case kEsc:
      events_.push_back(Event::key_event(Key::Escape));
      state_ = State::Escape;
      return;
    case kCan:
    case kSub: return;
    default:
      // Alt with a key, or the Escape key and then a control.
      alt_ = true;
      byte(b);
  }
}

void InputDecoder::begin_csi() {
  state_ = State::Csi;
  csi_may_answer_ = cursor_reports_due_ > 0;
  params_.clear();
  params_overflow_ = false;
}

// A byte no sequence of the kind can hold ends it there: CAN and SUB
// cancel it, a DEL goes with it, anything else stands for itself.
void InputDecoder::broken_off(unsigned char b) {
  state_ = State::Ground;
  if (!cancels(b) && b != kDel) byte(b);
}

// Parameter and intermediate bytes go on; a final byte ends the sequence.
void InputDecoder::csi(unsigned char b) {
  if (b >= 0x20 && b <= 0x3F) {
    if (params_.size() < kMaxParams) {
      params_.push_back(static_cast<char>(b));
    } else {
      params_overflow_ = true;
    }
  } else if (b >= 0x40 && b <= 0x7E) {
    state_ = State::Ground;
    end_csi(static_cast<char>(b));
  } else {
    broken_off(b);
  }
}

void InputDecoder::ss3(unsigned char b) {
  if (b < 0x20 || b >= kDel) {
    broken_off(b);
    return;
  }
  state_ = State::Ground;
  const char final = static_cast<char>(b);
  if (known_key(std::string("\x1bO") + final)) return;
  const Key key = cursor_key(final);
  if (key != Key::None) events_.push_back(Event::key_event(key));
}

bool InputDecoder::known_key(std::string_view sequence) {
  for (const auto& [sent, key] : keys_) {
    if (sent == sequence) {
      events_.push_back(Event::key_event(key));
      return true;
    }
  }
  return false;
}

void InputDecoder::end_csi(char final) {
  if (params_overflow_) return;
  const std::string_view params = params_;
  if (cursor_report(params, final)) return;
  if (known_key("\x1b[" + params_ + final)) return;
  if (params.empty() && final == 'M') {
    state_ = State::X10Mouse;
    x10_.clear();
  } else if (params.starts_with('<') && (final == 'M' || final == 'm')) {
    sgr_mouse(final == 'M');
  } else if (params == kPasteStart && final == '~') {
    state_ = State::Paste;
    paste_.clear();
    paste_end_ = 0;
    paste_after_cr_ = false;
  } else if ((params.starts_with('?') || params.starts_with('>')) && final == 'c') {
    device_attributes(params);
  } else if (params.empty() && final == 'Z') {
    events_.push_back(Event::key_event(Key::BackTab));
  } else if (final == '~') {
    const Key key = tilde_key(params);
    if (key != Key::None) events_.push_back(Event::key_event(key));
  } else if (params.empty()) {
    const Key key = cursor_key(final);
    if (key != Key::None) events_.push_back(Event::key_event(key));
  }
}

bool InputDecoder::cursor_report(std::string_view params, char final) {
  if (final != 'R' || !csi_may_answer_ || cursor_reports_due_ == 0) return false;
  std::optional<std::vector<int>> numbers = numbers_of(params);
  if (!numbers || numbers->size() != 2) return false;
  --cursor_reports_due_;
  replies_.push_back({Reply::Kind::CursorPosition, std::move(*numbers), {}});
  return true;
}

// "CSI ? ... c" the primary attributes, "CSI > ... c" the secondary.
void InputDecoder::device_attributes(std::string_view params) {
  std::optional<std::vector<int>> numbers = numbers_of(params.substr(1));
  if (!numbers) return;
  const Reply::Kind kind =
      params[0] == '?' ? Reply::Kind::PrimaryAttributes : Reply::Kind::SecondaryAttributes;
  replies_.push_back({kind, std::move(*numbers), {}});
}

void InputDecoder::sgr_mouse(bool press) {
  const std::optional<std::vector<int>> numbers = numbers_of(std::string_view(params_).substr(1));
  if (!numbers || numbers->size() != 3) return;
  const int code = (*numbers)[0], col = (*numbers)[1] - 1, row = (*numbers)[2] - 1;
  if (row >= 0 && col >= 0) mouse(code, press, row, col);
}

void InputDecoder::begin_string(StringKind kind) {
  state_ = State::String;
  string_kind_ = kind;
  string_.clear();
  string_overflow_ = false;
}

// A string goes on, whatever it holds, to its ST (ESC \), an OSC also to a
// BEL. CAN and SUB cancel it; an Escape ends it, and unless a backslash
// follows, it begins a sequence of its own.
void InputDecoder::string_byte(unsigned char b) {
  if (b == kEsc) {
    state_ = State::Escape;
    string_ending_ = true;
  } else if (cancels(b)) {
    state_ = State::Ground;
  } else if (string_kind_ == StringKind::Osc && b == kBel) {
    state_ = State::Ground;
    end_string();
  } else if (string_kind_ == StringKind::Osc) {
    if (string_.size() < kMaxOsc) {
      string_.push_back(static_cast<char>(b));
    } else {
      string_overflow_ = true;
    }
  }
}

// The one string answer used: a palette entry, "4;index;colour".
void InputDecoder::end_string() {
  if (string_kind_ != StringKind::Osc || string_overflow_) return;
  std::string_view text = string_;
  if (!text.starts_with("4;")) return;
  text.remove_prefix(2);
  const std::size_t semicolon = text.find(';');
  if (semicolon == std::string_view::npos) return;
  std::optional<std::vector<int>> index = numbers_of(text.substr(0, semicolon));
  const std::string_view colour = text.substr(semicolon + 1);
  if (!index || index->size() != 1 || !is_colour_text(colour) || colour.find(';') != std::string_view::npos)
    return;
  replies_.push_back({Reply::Kind::Palette, std::move(*index), std::string(colour)});
}

// Exactly three bytes, whatever they are, each 32 more than its value (past
// column 94 they are no character of any encoding). A coordinate byte below
// 33 tells no position (terminals send NUL past column 223): such a press
// is dropped, and such a release still ends the press.
void InputDecoder::x10_byte(unsigned char b) {
  x10_.push_back(static_cast<char>(b));
  if (x10_.size() < 3) return;
  state_ = State::Ground;
  const auto value = [&](std::size_t i) { return static_cast<unsigned char>(x10_[i]) - 32; };
  const int code = value(0), col = value(1) - 1, row = value(2) - 1;
  const bool press = (code & 3) != 3 || (code & kWheel) != 0;
  if (row >= 0 && col >= 0) {
    mouse(code, press, row, col);
  } else if (!press) {
    mouse(code, press, kNowhere, kNowhere);
  }
}

void InputDecoder::mouse(int code, bool press, int row, int col) {
  code &= ~kModifiers;
  if ((code & (kMotion | kExtra)) != 0) return;
  if ((code & kWheel) != 0) {
    // Up and down; sideways is no use here. A wheel has no release.
    if (press && (code & 3) < 2) events_.push_back(Event::wheel_notch(row, col, (code & 1) != 0 ? 1 : -1));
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
  events_.push_back(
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

// Line breaks become the box's CR, a tab a space; other controls (the
// suspend character too), and characters Shift-JIS lacks, are left out.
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
  if (!paste_.empty()) events_.push_back(Event::paste(std::exchange(paste_, {})));
}

}  // namespace tk::term
