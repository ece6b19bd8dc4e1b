// SPDX-License-Identifier: MIT
#pragma once
// The records file's schema: what marks a file as ours, its version, and
// bringing a file of ours up to the version this program writes.

#include <string>
#include <string_view>

#include "records/report/database.h"

namespace records {

// "mksr": PRAGMA application_id of every records file.
inline constexpr std::int64_t kApplicationId = 0x6D6B7372;
// Version 2 added each round's account and each problem's seconds.
inline constexpr std::int64_t kSchemaVersion = 2;

enum class FileKind {
  Empty,         // no schema at all: a new file, ours to fill
  Ours,          // a records file of this version or an older one
  Newer,         // a records file of a later version than this program knows
  Foreign,       // any other SQLite file
  NotADatabase,  // no SQLite file at all
};

// What a file is from its marks: its application id, its user version and
// whether it holds any schema. Only a version this program knows is ours.
FileKind kind_of_marks(std::int64_t application_id, std::int64_t version, bool has_schema);

struct FileMarks {
  FileKind kind = FileKind::Foreign;
  std::int64_t version = 0;  // of a file of ours
  bool wal = false;          // left in WAL mode by an older program
};

// The marks in a file's first bytes (SQLite's 100-byte header), read before
// SQLite ever opens it, so that a file of someone else's is never opened
// for writing. No bytes at all: an empty file.
FileMarks marks_of_header(std::string_view header);

// The header of the regular file at `path`, opened read-only and without
// waiting (a FIFO is refused, not read), and, unless `follow_links`, never
// through a symbolic link: the file's marks, or the failure.
struct FileCheck {
  bool exists = true;
  FileMarks marks;
  std::optional<Failure> failure;
};
FileCheck check_file(const std::string& path, bool follow_links = true);

// What the file is, from its header and its schema; reads only. Inside a
// transaction, so that no other copy gives it a schema in between.
FileKind kind_of(Database& db);

// The failure of writing to or reading a file that is not ours to use.
Failure failure_of_kind(FileKind kind);

// Inside a write transaction: gives an empty file the schema, or takes an
// older one to this version in place, keeping its rounds.
void bring_up_to_date(Database& db);

}  // namespace records
