// SPDX-License-Identifier: MIT
#include "records/keeper/place.h"

#include <unistd.h>

#include <cstdlib>
#include <memory>

namespace records {

namespace {

// Turns the choice of where rounds are kept into a Place, and a Place into the writer's arguments.
// A file the user names is completed with the current folder when relative, the user's own file is
// found through the environment, and a class name is checked character by character.
constexpr std::size_t kClassNameLength = 32;

bool is_absolute(const char* path) { return path != nullptr && path[0] == '/'; }

bool is_lower_alphanumeric(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

}  // namespace

std::vector<std::string> Place::writer_arguments() const {
  switch (kind) {
    case Kind::File: return {"--records=" + value};
    case Kind::OwnFile: return {"--records=" + value, "--own-folder"};
    case Kind::Class: break;
  }
  return {"--class=" + value};
}

Place named_file(const std::string& path) {
  if (is_absolute(path.c_str())) return {Place::Kind::File, path};
  // Given a null buffer, getcwd allocates the path itself, so free() has to release it.
  const std::unique_ptr<char, decltype(&std::free)> folder(getcwd(nullptr, 0), &std::free);
  // With no current folder to go by, the writer refuses the path and says so.
  if (!folder) return {Place::Kind::File, path};
  return {Place::Kind::File, std::string(folder.get()) + "/" + path};
}

std::optional<Place> own_place() {
  const char* data_home = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  std::string folder;
  // An unset variable and a relative one such as "data" both fail this test, and HOME is tried
  // next.
  if (is_absolute(data_home)) {
    folder = data_home;
  } else if (is_absolute(home)) {
    folder = std::string(home) + "/.local/share";
  } else {
    return std::nullopt;
  }
  return Place{Place::Kind::OwnFile, folder + "/mokisaru/records.sqlite"};
}

bool is_class_name(std::string_view name) {
  // "3-b" passes; "-3b", "3B" and a name of 33 characters do not.
  if (name.empty() || name.size() > kClassNameLength || name[0] == '-') return false;
  for (const char c : name) {
    if (!is_lower_alphanumeric(c) && c != '-') return false;
  }
  return true;
}

}  // namespace records
