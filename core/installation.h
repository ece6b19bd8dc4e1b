// SPDX-License-Identifier: MIT
#pragma once
// The program as built and installed: its version, who answers for it, and
// where the data files installed with it are.

#include <optional>
#include <string>
#include <string_view>

namespace drill {

// The project's version; the package and the manual page carry it too.
extern const char kVersion[];
// The year and holder of the copyright, as LICENSE names them.
extern const char kCopyright[];
// Where to report bugs: the maintainer's address.
extern const char kBugAddress[];

// The directory of the installed data files, relative to the directory the
// executable is installed in.
extern const char kDataDirFromBinDir[];

// The directory of the running executable, as the kernel records it (links
// resolved, whatever name it was started by); nothing when it cannot be
// learnt.
std::optional<std::string> executable_directory();

// `<directory of the running executable>/<kDataDirFromBinDir>/<name>`, so
// that an installed or unpacked copy finds its own files wherever it is
// started; nothing when the executable's path cannot be learnt.
std::optional<std::string> installed_data_file(std::string_view name);

}  // namespace drill
