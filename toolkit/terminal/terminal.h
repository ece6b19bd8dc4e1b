#pragma once
// The real terminal, through ncursesw. Nothing outside this folder includes
// curses.

#include <memory>
#include <string>
#include <string_view>

#include "toolkit/backend.h"

namespace tk {

// Takes over the terminal (curses mode, mouse reporting, signal handling);
// destroying the backend gives the terminal back as it was found.
std::unique_ptr<Backend> open_terminal();

// Shift-JIS text in the encoding of the locale's character type, control
// bytes and invalid sequences replaced by visible substitutes; for writing a
// message on the normal screen once the terminal has been given back.
std::string to_locale_text(std::string_view sjis);

}  // namespace tk
