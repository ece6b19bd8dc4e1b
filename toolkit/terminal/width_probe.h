// SPDX-License-Identifier: MIT
#pragma once
// Asking the terminal how wide it draws a character of ambiguous width. The
// question goes out with the first frame and nothing waits for the answer:
// it comes in with the input, whenever the terminal sends it.

#include <optional>
#include <string>

#include "toolkit/terminal/terminal_description.h"
#include "toolkit/terminal/terminal_text.h"

namespace tk::term {

struct WidthProbe {
  AmbiguousWidth assumed = AmbiguousWidth::Narrow;  // until an answer says otherwise
  std::string request;                              // empty: nothing to ask
};

// What the locale says of a box line decides: two columns, or no such
// character, leave nothing to ask. Otherwise the request writes one at the
// top left cell and asks where the cursor is.
WidthProbe make_width_probe(const TerminalDescription& terminal);

// The answer: the line was drawn from column 1, so the cursor stands in
// column 3 after two columns.
AmbiguousWidth width_from_reported_column(int column);

}  // namespace tk::term
