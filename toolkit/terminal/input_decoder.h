#pragma once
// Turns what curses reads (characters and decoded keys) into the toolkit's
// events. Mouse reports are read here, not by curses: SGR (1006) reports, and
// the legacy X10 form for terminals that do not know SGR. Escape sequences
// nobody knows are swallowed whole, so no byte of them reaches the toolkit as
// typed text, and a broken one never swallows the input after it.

#include <deque>
#include <string>

#include "toolkit/event.h"
#include "toolkit/terminal/terminal_text.h"

namespace tk::term {

class InputDecoder {
 public:
  InputDecoder(const SjisCodec& codec, std::deque<Event>& out) : codec_(codec), out_(out) {}

  void character(wchar_t wc);
  // A key curses decoded; Key::None for one the toolkit does not know.
  void key(Key key);
  // A byte that is no character of the locale came in (curses dropped it).
  void invalid_byte();
  // Everything available has been read: an Escape on its own was the key.
  void end_of_input();

 private:
  enum class State { Ground, Escape, Csi, Ss3, X10Mouse };
  void plain(wchar_t wc);
  void abandon_sequence();
  void typed(Key key, wchar_t wc);
  void end_csi(wchar_t final);
  void sgr_mouse(bool press);
  void x10_mouse();
  void add_x10_byte(char byte);
  // A report of terminal cell (row, col), 0-based; `code` in the reports'
  // own terms: 0 left, 1 middle, 2 right, plus motion and wheel flags.
  void mouse(int code, bool press, int row, int col);

  const SjisCodec& codec_;
  std::deque<Event>& out_;
  State state_ = State::Ground;
  std::string params_;    // parameter and intermediate bytes of the CSI sequence so far
  std::string x10_;       // the three bytes of a legacy mouse report so far
  int held_button_ = 1;   // a legacy release does not say which button
};

}  // namespace tk::term
