// SPDX-License-Identifier: MIT
#pragma once
// Where the records' writer is to keep the rounds, as the command line and
// the environment asked: a file the user names, the user's own default
// file, or a class on a shared server.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace records {

struct Place {
  enum class Kind { File, OwnFile, Class };
  Kind kind = Kind::File;
  std::string value;  // the file's path, or the class's name

  // The writer's arguments that name it: --records=PATH (with --own-folder
  // for the user's own file, whose folders are the user's alone) or
  // --class=NAME.
  std::vector<std::string> writer_arguments() const;
};

// A file the user names, relative to the folder the program was started
// in when it is not absolute: the writer takes absolute paths only.
Place named_file(const std::string& path);

// The user's own file, $XDG_DATA_HOME/mokisaru/records.sqlite or
// $HOME/.local/share/mokisaru/records.sqlite; as the XDG base directories
// have it, a relative path does not count. Nothing without an absolute home.
std::optional<Place> own_place();

// A class's name as the writer takes it: [a-z0-9][a-z0-9-]{0,31}.
bool is_class_name(std::string_view name);

}  // namespace records
