// SPDX-License-Identifier: MIT
#pragma once
// What the terminal in TERM can do, from its terminfo entry: the strings for
// cursor motion, colours, the alternate screen, cursor visibility and the
// keypad, ready to be written. The only place that reads terminfo.

#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "toolkit/event.h"
#include "toolkit/terminal/colours.h"

namespace tk::term {

// A terminal the screen cannot be drawn on; says why in Japanese (Shift-JIS)
// and in English.
class TerminalUnusable : public std::runtime_error {
 public:
  TerminalUnusable(std::string japanese, const std::string& english)
      : std::runtime_error(english), japanese_(std::move(japanese)) {}
  const std::string& japanese() const { return japanese_; }

 private:
  std::string japanese_;
};

struct TerminalDescription {
  // Parameterised strings, as terminfo holds them (expanded by the
  // functions below); empty when the terminal lacks them.
  std::string cursor_address, column_address, cursor_right, repeat_char;
  std::string set_foreground, set_background;
  // Plain strings, padding removed.
  std::string exit_attributes, bold, reverse;
  std::string cursor_invisible, cursor_normal;
  std::string enter_alternate_screen, exit_alternate_screen;
  std::string keypad_on, keypad_off;
  std::string clear_screen;
  ColourDepth colours = ColourDepth::None;
  // Writing the last column leaves the cursor there (no wrap, no scroll).
  bool writes_last_column_safely = true;
  // The strings the keys send.
  std::vector<std::pair<std::string, Key>> keys;

  std::string move_to(int row, int col) const;
  std::string move_to_column(int col) const;
  std::string move_right(int count) const;
  // `count` copies of the ASCII character `c`; empty when the terminal has
  // no way to repeat one.
  std::string repeat(char c, int count) const;
  std::string foreground(int colour) const;
  std::string background(int colour) const;
};

// The description of `term` (the value of TERM; null when unset), or
// TerminalUnusable when there is none or it cannot address the cursor.
// `fd` is the terminal itself.
TerminalDescription load_terminal_description(const char* term, int fd);

// Terminfo's padding ("$<5>") taken out: the program writes the strings
// itself, and modern terminals need none.
std::string without_padding(std::string_view text);

}  // namespace tk::term
