// SPDX-License-Identifier: MIT
#pragma once
// The how-to-use window `Siyouhou` and the help file it shows.

#include <cstddef>
#include <memory>
#include <optional>
#include <string>

#include "core/program.h"
#include "screens/screens.h"
#include "toolkit/text_box.h"

namespace drill {

inline constexpr WindowSize kSiyouhouSize = {.height = 21, .width = 73};

// Read by this plain name from the directory the program was started in,
// else from the program's installed data files.
inline constexpr char kHelpFileName[] = "filemsg.msg";

std::unique_ptr<tk::Window> make_siyouhou(Program& program);

// The main window's `abouthelp` menu item: hides the main window, shows the
// how-to-use window and fills its text box from the help file.
void show_how_to_use(Program& program);

// The most of a help file that is read, NUL bytes included: far more than
// any text the box can hold, so that a file of holes (`truncate -s 100G`)
// costs a moment, not the whole file.
inline constexpr std::size_t kHelpFileReadBytes = std::size_t{1} << 20;

// A help file as the text box shows it: every line of the file, which ends
// at a CR or a CR LF (a lone LF belongs to the line), followed by one CR; NUL
// bytes dropped; nothing read after a Ctrl-Z or after kHelpFileReadBytes; a
// last line without a CR kept. Text beyond `max_bytes` is cut at the last
// whole character before it. Nothing when the file cannot be read: missing,
// not a plain file, not permitted, or a read error.
std::optional<std::string> read_help_text(const char* path, std::size_t max_bytes = tk::TextBox::kMaxBytes);

}  // namespace drill
