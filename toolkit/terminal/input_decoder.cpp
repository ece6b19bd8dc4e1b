#include "toolkit/terminal/input_decoder.h"

namespace tk::term {

namespace {

constexpr wchar_t kEsc = 0x1B;
constexpr wchar_t kCtrlC = 0x03;

bool is_control(wchar_t wc) { return wc < 0x20 || (wc >= 0x7F && wc < 0xA0); }

// Cursor keys in the form a terminal sends outside keypad mode, which the
// terminal description may not list.
Key cursor_key(wchar_t final) {
  switch (final) {
    case L'A': return Key::Up;
    case L'B': return Key::Down;
    case L'C': return Key::Right;
    case L'D': return Key::Left;
    case L'H': return Key::Home;
    case L'F': return Key::End;
    default: return Key::None;
  }
}

void push_key(std::deque<Event>& out, Key key) {
  if (key != Key::None) out.push_back(Event::key_event(key));
}

// Longer parameter strings are no report or key anyone sends: the sequence
// is still swallowed, but its bytes are not kept.
constexpr std::size_t kMaxParams = 32;

// The numbers of "b;x;y"; false unless there are exactly three.
bool three_numbers(std::string_view text, int (&numbers)[3]) {
  int count = 0;
  int value = 0;
  bool digits = false;
  for (const char c : text) {
    if (c >= '0' && c <= '9') {
      if (value > 100000) return false;
      value = value * 10 + (c - '0');
      digits = true;
    } else if (c == ';' && digits && count < 2) {
      numbers[count++] = value;
      value = 0;
      digits = false;
    } else {
      return false;
    }
  }
  if (!digits || count != 2) return false;
  numbers[2] = value;
  return true;
}

}  // namespace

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
    case kCtrlC: {
      Event brk;
      brk.type = Event::Type::Break;
      out_.push_back(brk);
      return;
    }
    default:
      if (!is_control(wc)) typed(Key::Char, wc);
  }
}

void InputDecoder::character(wchar_t wc) {
  switch (state_) {
    case State::Ground: plain(wc); return;
    case State::Escape:
      if (wc == L'[') {
        state_ = State::Csi;
        params_.clear();
      } else if (wc == L'O') {
        state_ = State::Ss3;
      } else if (wc == kEsc) {
        out_.push_back(Event::key_event(Key::Escape));
      } else if (is_control(wc)) {
        out_.push_back(Event::key_event(Key::Escape));
        state_ = State::Ground;
        plain(wc);
      } else {
        state_ = State::Ground;
        typed(Key::Alt, wc);
      }
      return;
    case State::Csi:
      // Parameter and intermediate bytes go on; a final byte ends the
      // sequence; anything else breaks it off.
      if (wc >= 0x20 && wc <= 0x3F) {
        if (params_.size() <= kMaxParams) params_.push_back(static_cast<char>(wc));
        return;
      }
      state_ = State::Ground;
      if (wc < 0x20) {
        plain(wc);
      } else if (wc <= 0x7E) {
        end_csi(wc);
      }
      return;
    case State::Ss3:
      state_ = State::Ground;
      if (wc < 0x20) plain(wc);
      push_key(out_, cursor_key(wc));
      return;
    case State::X10Mouse:
      // Three bytes, each 32 more than its value. A control character is
      // none of them: the report was cut short, and the control begins
      // whatever comes next.
      if (wc < 0x20) {
        state_ = State::Ground;
        character(wc);
        return;
      }
      add_x10_byte(wc > 0xFF ? 0 : static_cast<char>(wc));
      return;
  }
}

void InputDecoder::add_x10_byte(char byte) {
  x10_.push_back(byte);
  if (x10_.size() < 3) return;
  state_ = State::Ground;
  x10_mouse();
}

void InputDecoder::invalid_byte() {
  // Past column 94 a legacy report's bytes are no UTF-8: the report is lost,
  // but its place is kept so the bytes after it are not taken for text.
  if (state_ == State::X10Mouse) add_x10_byte(0);
}

void InputDecoder::end_csi(wchar_t final) {
  if (params_.size() > kMaxParams) return;
  if (params_.empty() && final == L'M') {
    state_ = State::X10Mouse;
    x10_.clear();
    return;
  }
  if (!params_.empty() && params_[0] == '<' && (final == L'M' || final == L'm')) {
    sgr_mouse(final == L'M');
    return;
  }
  if (params_.empty()) push_key(out_, cursor_key(final));
}

void InputDecoder::sgr_mouse(bool press) {
  int n[3];
  if (three_numbers(std::string_view(params_).substr(1), n) && n[1] >= 1 && n[2] >= 1) {
    mouse(n[0], press, n[2] - 1, n[1] - 1);
  }
}

void InputDecoder::x10_mouse() {
  const auto value = [&](std::size_t i) { return static_cast<unsigned char>(x10_[i]) - 32; };
  const int code = value(0);
  if (code < 0 || value(1) < 1 || value(2) < 1) return;
  if ((code & 3) == 3) {
    // A legacy release: of the button that was pressed.
    if ((code & (32 | 64)) == 0) mouse(held_button_ == 1 ? 0 : 2, false, value(2) - 1, value(1) - 1);
    return;
  }
  mouse(code, true, value(2) - 1, value(1) - 1);
}

void InputDecoder::mouse(int code, bool press, int row, int col) {
  // Motion and the wheel are not clicks; the middle button is not used.
  if ((code & (32 | 64 | 128)) != 0) return;
  const int button = code & 3;
  if (button != 0 && button != 2) return;
  const int toolkit_button = button == 0 ? 1 : 3;
  if (press) held_button_ = toolkit_button;
  out_.push_back(Event::mouse(press ? Event::Type::MousePress : Event::Type::MouseRelease, row, col,
                              toolkit_button));
}

void InputDecoder::abandon_sequence() {
  if (state_ == State::Escape) out_.push_back(Event::key_event(Key::Escape));
  state_ = State::Ground;
}

void InputDecoder::key(Key key) {
  abandon_sequence();
  push_key(out_, key);
}

void InputDecoder::end_of_input() {
  // An unfinished CSI or SS3 sequence stays open: its rest may come with
  // the next read.
  if (state_ == State::Escape) abandon_sequence();
}

}  // namespace tk::term
