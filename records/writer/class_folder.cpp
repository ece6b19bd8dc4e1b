// SPDX-License-Identifier: MIT
#include "records/writer/class_folder.h"

#include <sys/stat.h>

#include <cerrno>

#include "records/report/database.h"

namespace records::writer {

namespace {

constexpr std::size_t kMaxClassName = 32;

bool is_lower_or_digit(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

}  // namespace

bool is_class_name(std::string_view name) {
  // Emptiness is tested before name[0] is read. A leading '-' fails here, though later ones pass:
  // "3-b" is a name, "-b" is not.
  if (name.empty() || name.size() > kMaxClassName || !is_lower_or_digit(name[0])) return false;
  for (const char c : name)
    if (!is_lower_or_digit(c) && c != '-') return false;
  return true;
}

// `name` is joined to the root as given, so is_class_name must have accepted it first; `failure`
// is set only when nothing is returned.
std::optional<ClassFolder> class_folder(std::string_view root, const std::string& name, uid_t helper,
                                        Failure& failure) {
  const std::string folder = std::string(root) + "/" + name;
  struct stat status {};
  // lstat does not follow a link, so even a link to a proper folder fails S_ISDIR below.
  if (lstat(folder.c_str(), &status) != 0) {
    failure = failure_of_errno(errno);
    return std::nullopt;
  }
  // Set-group-ID, so that a file made in it is the teachers' group's, never
  // the group of the child whose round made it.
  const bool as_made = S_ISDIR(status.st_mode) && status.st_uid == helper &&
                       (status.st_mode & S_ISGID) != 0 && (status.st_mode & (S_IWGRP | S_IWOTH)) == 0;
  // With the right owner, mode 02750 passes; 0750 lacks the set-group-ID bit and 02770 lets the
  // group write.
  if (!as_made) {
    failure = {"クラスのフォルダが正しく用意されていません",
               "the class's folder is not the helper's own and set-group-ID, or others may write it"};
    return std::nullopt;
  }
  return ClassFolder{folder + "/records.sqlite", status.st_gid};
}

}  // namespace records::writer
