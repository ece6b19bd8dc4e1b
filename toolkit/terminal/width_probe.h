#pragma once
// Asking the terminal how wide it draws a character of ambiguous width.

#include <optional>
#include <string_view>

#include "toolkit/terminal/terminal_text.h"

namespace tk::term {

// The column of a cursor position report ("ESC [ row ; col R") in `input`.
std::optional<int> reported_column(std::string_view input);

// Writes `probe` (one ambiguous-width character in the locale's encoding) at
// the start of the line on `out_fd` and asks for the cursor position, which
// is then column 3 for a terminal that drew it two columns wide. Waits at
// most `timeout_ms` for the answer on `in_fd` (raw mode: no echo, no line
// buffering); no answer counts as narrow. Other input read meanwhile is lost.
AmbiguousWidth probe_ambiguous_width(int in_fd, int out_fd, std::string_view probe, int timeout_ms);

}  // namespace tk::term
