// SPDX-License-Identifier: MIT
#pragma once
// The records file's schema: what marks a file as ours, its version, and
// bringing a file of ours up to the version this program writes.

#include "records/database.h"

namespace records {

// "mksr": PRAGMA application_id of every records file.
inline constexpr std::int64_t kApplicationId = 0x6D6B7372;

enum class FileKind {
  Empty,   // no schema at all: a new file, ours to fill
  Ours,    // a records file of this version or an older one
  Newer,   // a records file of a later version than this program knows
  Foreign  // anything else SQLite can read
};

// What the file is, from its header and its schema; reads only.
FileKind kind_of(Database& db);

// The failure of writing to or reading a file that is not ours to use.
Failure failure_of_kind(FileKind kind);

// Inside a write transaction: gives an empty file the schema, or takes an
// older one to this version.
void bring_up_to_date(Database& db);

}  // namespace records
