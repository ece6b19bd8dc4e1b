// SPDX-License-Identifier: MIT
#pragma once
// The how-to-use window `Siyouhou` and the help file it shows.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "core/program.h"
#include "toolkit/controls.h"

namespace drill {

// Read by this plain name from the directory the program was started in,
// else from the program's installed data files.
inline constexpr char kHelpFileName[] = "filemsg.msg";

std::unique_ptr<tk::Window> make_siyouhou(Program& program);

// The main window's `abouthelp` menu item: hides the main window, shows the
// how-to-use window and fills its text box from the help file.
void show_how_to_use(Program& program);

// A help file as the text box shows it: every line of the file, which ends
// at a CR or a CR LF (a lone LF belongs to the line), followed by one CR; NUL
// bytes dropped; nothing read after a Ctrl-Z; a last line without a CR kept.
// Text beyond `max_bytes` is cut at the last whole character before it.
// Nothing when the file cannot be read: missing, not a plain file, not
// permitted, or a read error.
std::optional<std::string> read_help_text(const char* path, std::size_t max_bytes = tk::TextBox::kMaxBytes);

}  // namespace drill
