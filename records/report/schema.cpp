// SPDX-License-Identifier: MIT
#include "records/report/schema.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iterator>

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
    // Version 2: the real account that played (its login name; NULL in the
    // rounds of version 1, whose pupil then stands for it), and the seconds
    // from a problem's showing to its right answer (NULL when not answered
    // and before). The report reads each child's rounds (an account and a
    // display name) in order through the index on them, and a class's last
    // days through the one on the start.
    "ALTER TABLE rounds ADD COLUMN account TEXT;"
    "ALTER TABLE problems ADD COLUMN seconds REAL;"
    "CREATE INDEX rounds_by_child ON rounds (coalesce(account, pupil), pupil, started);"
    "CREATE INDEX rounds_by_start ON rounds (started);",
};
static_assert(std::size(kSteps) == kSchemaVersion);

constexpr char kSqliteMagic[] = "SQLite format 3";  // and its NUL: 16 bytes
constexpr std::size_t kHeaderBytes = 100;

std::int64_t big_endian_at(std::string_view header, std::size_t offset) {
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4; ++i) value = value << 8 | static_cast<unsigned char>(header[offset + i]);
  return static_cast<std::int32_t>(value);
}

Failure not_a_regular_file() { return {"ふつうのファイルではありません", "not a regular file"}; }

}  // namespace

FileKind kind_of_marks(std::int64_t application_id, std::int64_t version, bool has_schema) {
  if (application_id == kApplicationId) {
    if (version > kSchemaVersion) return FileKind::Newer;
    return version >= 1 ? FileKind::Ours : FileKind::Foreign;
  }
  return application_id == 0 && version == 0 && !has_schema ? FileKind::Empty : FileKind::Foreign;
}

FileMarks marks_of_header(std::string_view header) {
  if (header.empty()) return {FileKind::Empty};
  if (header.size() < kHeaderBytes ||
      header.substr(0, sizeof kSqliteMagic) != std::string_view(kSqliteMagic, sizeof kSqliteMagic))
    return {FileKind::NotADatabase};
  // The schema cookie (offset 40) counts the schema's changes: 0 in a file
  // that has never had a table.
  const std::int64_t version = big_endian_at(header, 60);
  const FileKind kind = kind_of_marks(big_endian_at(header, 68), version, big_endian_at(header, 40) != 0);
  // Bytes 18 and 19, the versions to read and write, are 2 in WAL mode.
  const bool wal = header[18] == 2 || header[19] == 2;
  return {kind, kind == FileKind::Ours ? version : 0, wal};
}

FileCheck check_file(const std::string& path, bool follow_links) {
  const int fd =
      ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY | (follow_links ? 0 : O_NOFOLLOW));
  if (fd < 0) {
    if (errno == ENOENT) return {.exists = false};
    // A symbolic link where none may be is no regular file.
    if (errno == ELOOP) return {.failure = not_a_regular_file()};
    return {.failure = failure_of_errno(errno)};
  }
  FileCheck check;
  struct stat file {};
  if (::fstat(fd, &file) != 0) {
    check.failure = failure_of_errno(errno);
  } else if (!S_ISREG(file.st_mode)) {
    check.failure = not_a_regular_file();
  } else {
    char header[kHeaderBytes];
    std::size_t got = 0;
    for (ssize_t n = 0; got < sizeof header; got += static_cast<std::size_t>(n)) {
      n = ::read(fd, header + got, sizeof header - got);
      if (n == 0) break;
      if (n < 0 && errno == EINTR) n = 0;
      if (n < 0) {
        check.failure = failure_of_errno(errno);
        break;
      }
    }
    check.marks = marks_of_header(std::string_view(header, got));
  }
  ::close(fd);
  return check;
}

FileKind kind_of(Database& db) {
  // One statement, one snapshot: another copy may give the file its schema
  // meanwhile.
  Statement marks(db,
                  "SELECT (SELECT application_id FROM pragma_application_id),"
                  " (SELECT user_version FROM pragma_user_version), (SELECT count(*) FROM sqlite_schema)");
  marks.step();
  return kind_of_marks(marks.integer(0), marks.integer(1), marks.integer(2) != 0);
}

Failure failure_of_kind(FileKind kind) {
  if (kind == FileKind::Newer) return {"新しい版のもきさるの記録です", "written by a newer mokisaru"};
  if (kind == FileKind::NotADatabase) return {"データベースではありません", "file is not a database"};
  return {"もきさるの記録ファイルではありません", "not a mokisaru records file"};
}

void bring_up_to_date(Database& db) {
  const FileKind kind = kind_of(db);
  if (kind != FileKind::Empty && kind != FileKind::Ours) throw DatabaseError{failure_of_kind(kind)};
  const std::int64_t version = kind == FileKind::Empty ? 0 : db.integer("PRAGMA user_version");
  if (version == kSchemaVersion) return;
  for (std::int64_t step = version; step < kSchemaVersion; ++step) db.execute(kSteps[step]);
  // PRAGMA takes no parameters; both numbers are the program's own.
  const std::string mark = "PRAGMA application_id = " + std::to_string(kApplicationId) +
                           "; PRAGMA user_version = " + std::to_string(kSchemaVersion) + ";";
  db.execute(mark.c_str());
}

}  // namespace records
