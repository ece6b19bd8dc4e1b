// SPDX-License-Identifier: MIT
// The records file's marks, read from its header before SQLite opens it,
// and the move of a first-version file to this version in place.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "records/report/report.h"
#include "records/report/schema.h"
#include "records_file.h"
#include "records_fixture.h"

namespace records {
namespace {

using testing::report_on;
using testing::right;
using testing::rows;
using testing::TempFolder;
using testing::utf8;
using testing::write_records;
using testing::Written;

// The first version's schema, as the program of that version wrote it.
constexpr const char* kVersionOneSchema =
    "CREATE TABLE rounds (id INTEGER PRIMARY KEY, started TEXT NOT NULL, pupil TEXT NOT NULL,"
    " problem_set TEXT NOT NULL, finished INTEGER NOT NULL, seconds INTEGER, score INTEGER);"
    "CREATE INDEX rounds_by_pupil ON rounds (pupil, started);"
    "CREATE TABLE problems (round INTEGER NOT NULL REFERENCES rounds (id), position INTEGER NOT NULL,"
    " problem TEXT NOT NULL, first_attempt_right INTEGER NOT NULL, wrong_answers INTEGER NOT NULL,"
    " skipped INTEGER NOT NULL, answered INTEGER NOT NULL, PRIMARY KEY (round, position)) WITHOUT ROWID;"
    "PRAGMA application_id = 1835758450; PRAGMA user_version = 1;";

// Runs any number of statements on the file, which SQLite creates if it is not there; on an
// existing file they alter it in place. The connection is closed before returning, so the tests
// look at a file nobody holds open. A failed ASSERT leaves only this helper, not the test that
// called it.
void make_database(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

// One finished round with two problems. The INSERTs name no columns, so their values follow the
// column order of the first version's schema, which has neither an account nor seconds for each
// problem.
void make_version_one(const std::string& path) {
  make_database(path,
                std::string(kVersionOneSchema) +
                    "INSERT INTO rounds VALUES (1, '2026-12-01T09:00:00+09:00', 'taro', 'set', 1, 12, 90);"
                    "INSERT INTO problems VALUES (1, 1, '7-5', 0, 1, 0, 1), (1, 2, '6-2', 1, 0, 0, 1);");
}

// Opened as binary so that comparisons are byte for byte. A file that cannot be opened gives an
// empty string.
std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A directory iterator promises no order, so the names are sorted to make two listings comparable.
std::vector<std::string> folder_listing(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder))
    names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

TEST(Schema, AFirstVersionFileIsTakenUpInPlaceKeepingItsRounds) {
  TempFolder folder;
  const std::string path = folder.file("records.sqlite");
  make_version_one(path);
  {
    Database db(path, true);
    // The move runs in a transaction that its caller opens and commits. IMMEDIATE takes the write
    // lock at once, so no other writer can get in between the look at the version and the changes.
    // The enclosing block closes the connection before the file is read back.
    db.execute("BEGIN IMMEDIATE");
    bring_up_to_date(db);
    db.execute("COMMIT");
  }
  EXPECT_EQ(rows(path, "PRAGMA user_version"), std::vector<std::string>{"2"});
  // Its round, with no account (the pupil stands for it) and no seconds.
  EXPECT_EQ(rows(path, "SELECT id, pupil, account, seconds, score FROM rounds"),
            std::vector<std::string>{"1|taro|NULL|12|90"});
  EXPECT_EQ(rows(path, "SELECT position, problem, seconds FROM problems"),
            (std::vector<std::string>{"1|7-5|NULL", "2|6-2|NULL"}));
  // A round of this version goes in beside it.
  write_records(path, {{"2026-12-02T09:00:00+09:00", "taro", "taro", "set", 10, 100, {right("7-5", 2.5)}}});
  // The new round gets id 2, the next after the one that was moved, and fills both columns the
  // first version lacked: the account and the seconds of its problem.
  EXPECT_EQ(rows(path,
                 "SELECT r.id, r.account, p.seconds FROM rounds r JOIN problems p ON p.round = r.id"
                 " WHERE r.id = 2"),
            std::vector<std::string>{"2|taro|2.5"});
}

TEST(Schema, AFirstVersionFileIsReportedAsItStands) {
  TempFolder folder;
  const std::string path = folder.file("records.sqlite");
  make_version_one(path);
  const std::string before = file_bytes(path);
  const Written csv = report_on({.path = path, .csv = true});
  EXPECT_EQ(csv.status, 0);
  // One line for each problem, with the round's fields repeated. The file has no account column,
  // so the pupil's name appears under account too, and the answer seconds stay empty. The stored
  // 7-5 is written with a true minus sign in place of the hyphen.
  EXPECT_EQ(
      csv.out,
      "round,started,account,pupil,problem_set,finished,seconds,score,position,problem,first_attempt_right,"
      "wrong_answers,skipped,answered,answer_seconds\r\n" +
          utf8(u8"1,2026-12-01T09:00:00+09:00,taro,taro,set,1,12,90,1,7−5,0,1,0,1,\r\n"
               u8"1,2026-12-01T09:00:00+09:00,taro,taro,set,1,12,90,2,6−2,1,0,0,1,\r\n"));
  EXPECT_EQ(report_on({.path = path, .account = "taro"}).status, 0);
  // Neither report moved the file to the newer version: unlike the writer, the report only reads.
  EXPECT_EQ(file_bytes(path), before);
}

TEST(Schema, TheMarksOfAHeader) {
  // Builds the 100 bytes of an SQLite header with just the marks under test filled in; the rest
  // stay zero. The length 16 is given explicitly because the opening text ends in a NUL that
  // belongs to it.
  const auto header = [](std::int64_t application_id, std::int64_t version, std::int64_t schema_cookie,
                         char journal = 1) {
    std::string bytes("SQLite format 3\0", 16);
    bytes.resize(100, '\0');
    bytes[18] = bytes[19] = journal;
    // Writes four bytes, highest first: a version of 3 becomes 00 00 00 03, and -1 becomes FF FF
    // FF FF, which has to be read back as a signed number to count as negative.
    const auto put = [&](std::size_t offset, std::int64_t value) {
      for (std::size_t i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<char>((value >> (24 - 8 * i)) & 0xFF);
    };
    put(40, schema_cookie);
    put(60, version);
    put(68, application_id);
    return bytes;
  };
  // With our mark, versions 1 and 2 are ours, 3 is newer, and 0 and -1 are foreign. Without it, a
  // header counts as empty only when the version and the schema cookie are both zero; either one
  // at 1 makes the file another program's.
  const struct {
    const char* name;
    std::string bytes;
    FileKind kind;
  } cases[] = {
      {"no bytes", "", FileKind::Empty},
      {"an SQLite file with no schema yet", header(0, 0, 0), FileKind::Empty},
      {"a first-version file", header(kApplicationId, 1, 3), FileKind::Ours},
      {"this version", header(kApplicationId, 2, 5), FileKind::Ours},
      {"a newer version", header(kApplicationId, 3, 5), FileKind::Newer},
      // Used as an index, -1 read before the steps.
      {"a negative version", header(kApplicationId, -1, 5), FileKind::Foreign},
      {"our mark, version 0", header(kApplicationId, 0, 5), FileKind::Foreign},
      // Not empty: some other program's, with a version of its own.
      {"no mark, a version, no tables", header(0, 1, 0), FileKind::Foreign},
      {"no mark, tables", header(0, 0, 1), FileKind::Foreign},
      {"text", std::string(4096, 'x'), FileKind::NotADatabase},
      {"a short header", std::string("SQLite format 3\0", 16), FileKind::NotADatabase},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(marks_of_header(c.bytes).kind, c.kind);
  }
  // The same header with only the journal bytes changed: 2 means WAL and 1 does not.
  EXPECT_TRUE(marks_of_header(header(kApplicationId, 2, 5, 2)).wal);
  EXPECT_FALSE(marks_of_header(header(kApplicationId, 2, 5, 1)).wal);
}

// What the report says of each file it cannot read, or that holds nothing;
// the file and its folder are left exactly as they were.
TEST(ReportOn, FilesItCannotReadAreLeftByteForByte) {
  const std::string any_foreign =
      "（もきさるの記録ファイルではありません） / cannot read the records: not a mokisaru records file: ";
  // Each case makes its own file. An empty prefix means that nothing at all is expected on that
  // stream; otherwise the path and a newline follow the prefix.
  const struct {
    const char* name;
    void (*make)(const std::string& path);
    int status;
    const char* out;  // before the path
    std::string err;  // before the path
  } cases[] = {
      {"empty", [](const std::string& path) { std::ofstream(path, std::ios::binary); }, 0,
       "記録はまだありません / no records yet: ", ""},
      {"text",
       [](const std::string& path) { std::ofstream(path, std::ios::binary) << std::string(4096, 'x'); }, 1,
       "",
       "mokisaru: 記録を読めませんでした（データベースではありません） / cannot read the records: file is "
       "not a "
       "database: "},
      {"another program's, with a version and no tables",
       [](const std::string& path) { make_database(path, "PRAGMA user_version = 7; VACUUM;"); }, 1, "",
       "mokisaru: 記録を読めませんでした" + any_foreign},
      {"another program's, with a hot journal",
       [](const std::string& path) {
         // In DELETE mode no journal is left after the table is made, so the one beside the file
         // is the 512 bytes written next. The folder listing shows that it is still there after
         // the report.
         make_database(path, "PRAGMA journal_mode = DELETE; CREATE TABLE notes (text TEXT);");
         std::ofstream(path + "-journal", std::ios::binary) << std::string(512, '\x01');
       },
       1, "", "mokisaru: 記録を読めませんでした" + any_foreign},
      {"a negative version",
       [](const std::string& path) {
         // The table gives the file a schema, so it is the version alone that makes it foreign.
         make_database(
             path, "CREATE TABLE rounds (x); PRAGMA application_id = 1835758450; PRAGMA user_version = -1;");
       },
       1, "", "mokisaru: 記録を読めませんでした" + any_foreign},
      {"a newer mokisaru's",
       [](const std::string& path) {
         make_database(
             path, "CREATE TABLE rounds (x); PRAGMA application_id = 1835758450; PRAGMA user_version = 9;");
       },
       1, "",
       "mokisaru: 記録を読めませんでした（新しい版のもきさるの記録です） / cannot read the records: written "
       "by a newer mokisaru: "},
      {"a FIFO", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); }, 1, "",
       "mokisaru: 記録を読めませんでした（ふつうのファイルではありません） / cannot read the records: not a "
       "regular file: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const std::string path = folder.file("records.sqlite");
    c.make(path);
    // Taken after the file is made, so a journal placed beside it is part of what has to remain.
    const std::vector<std::string> listing = folder_listing(folder.file(""));
    struct stat file {};
    ::stat(path.c_str(), &file);
    // Only a regular file is read: opening a FIFO for reading would block here until something
    // opened it for writing.
    const std::string before = S_ISREG(file.st_mode) ? file_bytes(path) : "";
    // The expected messages are narrow literals, which are Shift-JIS, so the report is asked for
    // the matching charset.
    const Written written = report_on({.path = path, .charset = "CP932"});
    EXPECT_EQ(written.status, c.status);
    EXPECT_EQ(written.out, *c.out ? c.out + path + "\n" : "");
    EXPECT_EQ(written.err, c.err.empty() ? "" : c.err + path + "\n");
    EXPECT_EQ(S_ISREG(file.st_mode) ? file_bytes(path) : "", before);
    EXPECT_EQ(folder_listing(folder.file("")), listing);
  }
}

TEST(ReportOn, AMissingFileHasNoRecordsYetAndIsNotMade) {
  TempFolder folder;
  const std::string path = folder.file("missing.sqlite");
  // With CSV asked for, the notice goes to the standard error and the standard output stays empty,
  // so no stray line ends up in the table. The empty file above, reported without CSV, has its
  // notice on the standard output.
  const Written written = report_on({.path = path, .csv = true, .charset = "CP932"});
  EXPECT_EQ(written.status, 0);
  EXPECT_EQ(written.out, "");
  EXPECT_EQ(written.err, "記録はまだありません / no records yet: " + path + "\n");
  EXPECT_FALSE(std::filesystem::exists(path));
}

// A file an older program left in WAL mode, in a folder the reader may
// not write (root may, but nothing is made even then): read whole, no
// -wal or -shm made beside it.
TEST(ReportOn, AFileLeftInWalModeIsReadWithoutMakingAnythingBesideIt) {
  TempFolder folder;
  const std::string path = folder.file("records.sqlite");
  write_records(path, {{"2026-12-01T09:00:00+09:00", "taro", "taro", "set", 9, 100, {right("1+1")}}});
  // Turns the existing file to WAL. Closing the last connection folds the log back into the file
  // and removes -wal and -shm, but the header still says WAL; the listing below confirms the file
  // is alone before the report runs.
  make_database(path, "PRAGMA journal_mode = WAL;");
  ASSERT_EQ(folder_listing(folder.file("")), std::vector<std::string>{"records.sqlite"});
  ::chmod(folder.file("").c_str(), 0555);
  // The folder's write permission is given back right after this call, before any check, so the
  // temporary folder can be removed whatever the outcome.
  const Written written = report_on({.path = path, .csv = true});
  ::chmod(folder.file("").c_str(), 0755);
  EXPECT_EQ(written.status, 0) << written.err;
  // Two line ends: the heading and the one problem.
  EXPECT_EQ(std::count(written.out.begin(), written.out.end(), '\n'), 2);
  EXPECT_EQ(folder_listing(folder.file("")), std::vector<std::string>{"records.sqlite"});
}

}  // namespace
}  // namespace records
