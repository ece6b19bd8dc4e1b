// SPDX-License-Identifier: MIT
#pragma once
// The real terminal. The backend owns it alone: its modes, everything
// written to it and read from it, and the signals that concern it. Nothing
// outside this folder knows the terminal.

#include <memory>
#include <string>
#include <string_view>

#include "toolkit/backend.h"
#include "toolkit/terminal/terminal_description.h"

namespace tk {

// Takes over the controlling terminal (raw mode, the alternate screen,
// mouse reporting, bracketed paste, signals); destroying the backend gives
// it back as it was found. A terminal the screen cannot be drawn on is
// refused before anything is changed: term::TerminalUnusable. The screen's
// colours are shown as designed, or raised for contrast.
std::unique_ptr<Backend> open_terminal(term::Contrast contrast = term::Contrast::AsDesigned);

// Shift-JIS text in the locale's encoding, control bytes and invalid
// sequences replaced by visible substitutes; for writing a message on the
// normal screen once the terminal has been given back.
std::string to_locale_text(std::string_view sjis);

}  // namespace tk
