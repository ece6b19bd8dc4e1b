// SPDX-License-Identifier: MIT
#include "core/installation.h"

#include <unistd.h>

#include <climits>

namespace drill {

std::optional<std::string> executable_directory() {
  char path[PATH_MAX];
  const ssize_t length = ::readlink("/proc/self/exe", path, sizeof path);
  // A path that fills the buffer may have been cut short.
  if (length <= 0 || static_cast<std::size_t>(length) == sizeof path) return std::nullopt;
  const std::string_view executable(path, static_cast<std::size_t>(length));
  return std::string(executable.substr(0, executable.rfind('/')));
}

std::optional<std::string> installed_data_file(std::string_view name) {
  const std::optional<std::string> bin_dir = executable_directory();
  if (!bin_dir) return std::nullopt;
  return *bin_dir + '/' + kDataDirFromBinDir + '/' + std::string(name);
}

}  // namespace drill
