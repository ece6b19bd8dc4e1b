// SPDX-License-Identifier: MIT
#include "records/schema.h"

#include <iterator>
#include <string>

namespace records {

namespace {

// Each step takes the schema from the version that is its index to the next
// one; a file of an older version is given the steps it has not had.
constexpr const char* kSteps[] = {
    // Version 1.
    "CREATE TABLE rounds ("
    " id INTEGER PRIMARY KEY,"
    " started TEXT NOT NULL,"      // local time, ISO 8601 with the offset
    " pupil TEXT NOT NULL,"        // UTF-8
    " problem_set TEXT NOT NULL,"  // the set's caption, UTF-8
    " finished INTEGER NOT NULL,"  // 1 when the round reached its results
    " seconds INTEGER,"            // as shown; NULL when unfinished
    " score INTEGER);"             // as shown; NULL when unfinished
    "CREATE INDEX rounds_by_pupil ON rounds (pupil, started);"
    "CREATE TABLE problems ("
    " round INTEGER NOT NULL REFERENCES rounds (id),"
    " position INTEGER NOT NULL,"  // 1..10, in the order presented
    " problem TEXT NOT NULL,"      // "7-5"
    " first_attempt_right INTEGER NOT NULL,"
    " wrong_answers INTEGER NOT NULL,"
    " skipped INTEGER NOT NULL,"   // the next was asked for before it was answered
    " answered INTEGER NOT NULL,"  // answered right in the end
    " PRIMARY KEY (round, position)) WITHOUT ROWID;",
    // Version 2: the account that played (NULL in older rounds) and the
    // seconds to each right answer.
    "ALTER TABLE rounds ADD COLUMN account TEXT;"
    "ALTER TABLE problems ADD COLUMN seconds REAL;"
    "CREATE INDEX rounds_by_account ON rounds (account, started);",
};
constexpr std::int64_t kVersion = std::size(kSteps);

}  // namespace

FileKind kind_of(Database& db) {
  // One statement, one snapshot: another copy may give the file its schema
  // meanwhile.
  Statement marks(db,
                  "SELECT (SELECT application_id FROM pragma_application_id),"
                  " (SELECT user_version FROM pragma_user_version), (SELECT count(*) FROM sqlite_schema)");
  marks.step();
  if (marks.integer(0) == kApplicationId) {
    // A version below the first is no version of ours: never a step's index.
    if (marks.integer(1) < 1) return FileKind::Foreign;
    return marks.integer(1) > kVersion ? FileKind::Newer : FileKind::Ours;
  }
  // Any mark at all, or any table, is another program's.
  const bool unmarked = marks.integer(0) == 0 && marks.integer(1) == 0;
  return unmarked && marks.integer(2) == 0 ? FileKind::Empty : FileKind::Foreign;
}

Failure failure_of_kind(FileKind kind) {
  if (kind == FileKind::Newer) return {"新しい版のもきさるの記録です", "written by a newer mokisaru"};
  return {"もきさるの記録ファイルではありません", "not a mokisaru records file"};
}

void bring_up_to_date(Database& db) {
  const FileKind kind = kind_of(db);
  if (kind != FileKind::Empty && kind != FileKind::Ours) throw DatabaseError{failure_of_kind(kind)};
  const std::int64_t version = db.integer("PRAGMA user_version");
  if (version == kVersion) return;
  for (std::int64_t step = version; step < kVersion; ++step) db.execute(kSteps[step]);
  // PRAGMA takes no parameters; both numbers are the program's own.
  const std::string mark = "PRAGMA application_id = " + std::to_string(kApplicationId) +
                           "; PRAGMA user_version = " + std::to_string(kVersion) + ";";
  db.execute(mark.c_str());
}

}  // namespace records
