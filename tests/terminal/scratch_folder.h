// SPDX-License-Identifier: MIT
#pragma once
// A folder of a test's own below TMPDIR (/tmp where that is unset), quoted
// for the shell commands that fill it.

#include <stdlib.h>

#include <filesystem>
#include <string>

// The new folder's path, or "" when none could be made.
inline std::string scratch_folder(const std::string& prefix) {
  std::string path = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  return mkdtemp(path.data()) != nullptr ? path : std::string();
}

// `path` as one word of a shell command.
inline std::string shell_word(const std::string& path) {
  std::string word = "'";
  for (const char c : path) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return word + "'";
}
