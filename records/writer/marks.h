// SPDX-License-Identifier: MIT
#pragma once
// What a records file is, told from its first 100 bytes read with plain
// read(), before SQLite opens it: SQLite's read-write open alone may change
// a file (a hot journal rolled back, a WAL file recovered), and a file that
// is not ours must stay as it is, byte for byte.

#include <optional>
#include <string>

#include "records/writer/failure.h"

namespace records {

enum class Marks {
  Missing,    // no file of that name
  Empty,      // no content at all, or an SQLite file with no schema and no mark
  Ours,       // marked as a records file (of any version from the first on)
  NotSqlite,  // no SQLite file at all
  Foreign,    // anything else: never opened for writing
};

struct MarksRead {
  Marks marks = Marks::Missing;
  int error = 0;  // errno when the file could not be looked at (marks Foreign)
  bool regular = true;
};

// Opens `path` with O_NONBLOCK (a FIFO or a device never holds the caller
// up) and, when `follow` is false, O_NOFOLLOW; only a regular file has
// marks.
MarksRead read_marks(const std::string& path, bool follow);

// Why a file so read may not be read at all (it could not be looked at,
// or is no regular file); nothing when it may.
std::optional<Failure> unreadable(const MarksRead& read);
// Why it may not be written to; nothing when it may (ours, or empty).
std::optional<Failure> unwritable(const MarksRead& read);

}  // namespace records
