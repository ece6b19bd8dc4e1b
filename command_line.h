// SPDX-License-Identifier: MIT
#pragma once
// The command line: `--help` and `--version` are answered on the standard
// streams without touching the terminal; no argument at all starts the drill.

#include <optional>

namespace drill {

// The exit status once the command line has been answered, or nothing when
// the drill should start. An unknown option or argument is refused with one
// line on standard error and status 2; a text that cannot be written gives 1.
std::optional<int> answer_command_line(int argc, const char* const argv[]);

}  // namespace drill
