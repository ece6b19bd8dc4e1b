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
        bare_ = true;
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
        bare_ = false;
        return;
      }
      state_ = State::Ground;
      if (wc < 0x20) plain(wc);
      if (bare_) push_key(out_, cursor_key(wc));
      return;
    case State::Ss3:
      state_ = State::Ground;
      if (wc < 0x20) plain(wc);
      push_key(out_, cursor_key(wc));
      return;
  }
}

void InputDecoder::abandon_sequence() {
  if (state_ == State::Escape) out_.push_back(Event::key_event(Key::Escape));
  state_ = State::Ground;
}

void InputDecoder::key(Key key) {
  abandon_sequence();
  push_key(out_, key);
}

void InputDecoder::mouse(const Event& event) {
  abandon_sequence();
  out_.push_back(event);
}

void InputDecoder::end_of_input() {
  // An unfinished CSI or SS3 sequence stays open: its rest may come with
  // the next read.
  if (state_ == State::Escape) abandon_sequence();
}

}  // namespace tk::term
