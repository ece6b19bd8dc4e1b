// SPDX-License-Identifier: MIT
#pragma once
// A class's records: one folder a class, made by the administrator below a
// root the helper was built with, owned by the helper's account, its group
// the class's teachers.

#include <sys/types.h>

#include <optional>
#include <string>
#include <string_view>

#include "records/report/failure.h"

namespace records::writer {

// [a-z0-9][a-z0-9-]{0,31}: a name that is no path, and no option.
bool is_class_name(std::string_view name);

struct ClassFolder {
  std::string records;  // the records file in it
  gid_t teachers = 0;
};

// The class's folder as it must be: a folder (not a link to one) owned by
// the helper's account, writable by it alone and set-group-ID, below
// `root`. Nothing when it is not.
std::optional<ClassFolder> class_folder(std::string_view root, const std::string& name, uid_t helper,
                                        Failure& failure);

}  // namespace records::writer
