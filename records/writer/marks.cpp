// SPDX-License-Identifier: MIT
#include "records/writer/marks.h"

#include "records/report/database.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>

namespace records {

namespace {

constexpr std::size_t kHeaderBytes = 100;
constexpr char kMagic[] = "SQLite format 3";  // its NUL is the 16th byte
// Offsets in SQLite's file header, each a big-endian 32-bit number.
constexpr std::size_t kSchemaCookie = 40;
constexpr std::size_t kUserVersion = 60;
constexpr std::size_t kApplicationId = 68;
constexpr std::uint32_t kOurs = 0x6D6B7372;  // "mksr"

std::uint32_t big_endian(const unsigned char* bytes) {
  return std::uint32_t{bytes[0]} << 24 | std::uint32_t{bytes[1]} << 16 | std::uint32_t{bytes[2]} << 8 |
         std::uint32_t{bytes[3]};
}

// Anything at all, a link included: only a missing or empty file holds
// nothing.
bool holds_something(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 && (!S_ISREG(status.st_mode) || status.st_size > 0);
}

// A file of no schema is only empty when nothing beside it can bring one
// back: a hot journal or a WAL file with frames might be another program's.
// SQLite takes an empty journal for none, and an empty WAL has no frames.
bool nothing_beside(const std::string& path) {
  return !holds_something(path + "-journal") && !holds_something(path + "-wal");
}

Marks marks_of(const unsigned char* header, const std::string& path) {
  if (std::memcmp(header, kMagic, sizeof kMagic) != 0) return Marks::NotSqlite;
  const std::uint32_t id = big_endian(header + kApplicationId);
  // Read as signed, as SQLite does: a negative version is no version.
  const auto version = static_cast<std::int32_t>(big_endian(header + kUserVersion));
  if (id == kOurs) return version >= 1 ? Marks::Ours : Marks::Foreign;
  const bool unmarked = id == 0 && version == 0 && big_endian(header + kSchemaCookie) == 0;
  return unmarked && nothing_beside(path) ? Marks::Empty : Marks::Foreign;
}

MarksRead read_from(int fd, const std::string& path) {
  struct stat status {};
  if (::fstat(fd, &status) != 0) return {Marks::Foreign, errno};
  if (!S_ISREG(status.st_mode)) return {Marks::Foreign, 0, false};
  // SQLite leaves a journal of an empty file unused: an empty file is empty.
  if (status.st_size == 0) return {Marks::Empty};
  unsigned char header[kHeaderBytes];
  std::size_t got = 0;
  while (got < kHeaderBytes) {
    const ssize_t n = ::read(fd, header + got, kHeaderBytes - got);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return {Marks::Foreign, errno};
    if (n == 0) return {Marks::NotSqlite};
    got += static_cast<std::size_t>(n);
  }
  return {marks_of(header, path)};
}

}  // namespace

std::optional<Failure> unreadable(const MarksRead& read) {
  if (read.error != 0) return failure_of_errno(read.error);
  if (!read.regular) return Failure{"ふつうのファイルではありません", "not a regular file"};
  return std::nullopt;
}

std::optional<Failure> unwritable(const MarksRead& read) {
  if (auto failure = unreadable(read)) return failure;
  if (read.marks == Marks::NotSqlite) return failure_of(SQLITE_NOTADB, "file is not a database");
  if (read.marks != Marks::Ours && read.marks != Marks::Empty)
    return Failure{"もきさるの記録ファイルではありません", "not a mokisaru records file"};
  return std::nullopt;
}

MarksRead read_marks(const std::string& path, bool follow) {
  const int flags = O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC | (follow ? 0 : O_NOFOLLOW);
  const int fd = ::open(path.c_str(), flags);
  if (fd < 0) {
    if (errno == ENOENT) return {Marks::Missing};
    // A symbolic link where none may be is no regular file.
    if (errno == ELOOP) return {Marks::Foreign, 0, false};
    return {Marks::Foreign, errno};
  }
  const MarksRead read = read_from(fd, path);
  ::close(fd);
  return read;
}

}  // namespace records
