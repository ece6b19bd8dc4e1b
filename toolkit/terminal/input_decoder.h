#pragma once
// Turns what curses reads (characters, decoded keys, mouse events) into the
// toolkit's events. Escape sequences curses did not recognise are swallowed
// whole, so no byte of them reaches the toolkit as typed text.

#include <deque>

#include "toolkit/event.h"
#include "toolkit/terminal/terminal_text.h"

namespace tk::term {

class InputDecoder {
 public:
  InputDecoder(const SjisCodec& codec, std::deque<Event>& out) : codec_(codec), out_(out) {}

  void character(wchar_t wc);
  // A key curses decoded; Key::None for one the toolkit does not know.
  void key(Key key);
  void mouse(const Event& event);
  // Everything available has been read: an Escape on its own was the key.
  void end_of_input();

 private:
  enum class State { Ground, Escape, Csi, Ss3 };
  void plain(wchar_t wc);
  void abandon_sequence();
  void typed(Key key, wchar_t wc);

  const SjisCodec& codec_;
  std::deque<Event>& out_;
  State state_ = State::Ground;
  bool bare_ = true;  // the CSI sequence has no parameter or intermediate bytes so far
};

}  // namespace tk::term
