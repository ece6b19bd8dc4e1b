// SPDX-License-Identifier: MIT
// mokisaru-records write, run as the drill runs it: what it keeps, that a
// file not ours stays byte for byte as it was, that each failure is one
// line on the status pipe, and that broken input is refused whole.

#include <gtest/gtest.h>
#include <pwd.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include "records/writer/class_folder.h"
#include "records/writer/write_rounds.h"
#include "tests/records/records_fixture.h"
#include "tests/records_writer/writer_process.h"
#include "text/encoding.h"

namespace records {
namespace {

using testing::round_text;
using testing::rows;
using testing::run_writer;
using testing::TempFolder;
using testing::WriterRun;

// Runs the writer as a child process, then judges it by its exit status, its lines on descriptor 3
// and its standard error, and by the file it leaves. Status 0 goes with rounds kept, 1 with a
// single failure line, and 2 with a refused command line. For files that are not ours the raw
// bytes are compared, since opening them with SQLite to look could itself change them. The lock
// tests hold a transaction in this process while the child tries to write. The class name test
// calls its function directly.
std::string bytes_of(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// Creates the file if it is missing. Closing matters for the WAL cases: the last connection to
// close folds the log into the file, which then stands alone with WAL marked in its header.
void sql(const std::string& path, const char* statements) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  EXPECT_EQ(sqlite3_exec(db, statements, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

// The child runs under the same user as the test, so this is the account it should record, and
// also the pupil's name when a round brings none.
std::string account() { return getpwuid(getuid())->pw_name; }

// One line, printable UTF-8, both languages.
void expect_one_failure_line(const WriterRun& run, const std::string& why) {
  EXPECT_EQ(run.status, 1) << why;
  // Asserted, because the checks below read the first line.
  ASSERT_EQ(run.lines.size(), 1u) << why << ": " << run.error;
  // A line that comes back unchanged held no control characters or broken UTF-8.
  EXPECT_EQ(encoding::printable_utf8(run.lines[0]), run.lines[0]) << why;
  EXPECT_NE(run.lines[0].find(" / "), std::string::npos) << why << ": " << run.lines[0];
  // The failure is told on the status pipe only, never a second time on the standard error.
  EXPECT_EQ(run.error, "") << why;
}

// The path is only a name until a test or the writer makes something there, so a test may check
// that it still does not exist.
class Writer : public ::testing::Test {
 protected:
  TempFolder folder;
  const std::string path = folder.file("records.sqlite");
  std::vector<std::string> where = {"--records=" + path};
};

TEST_F(Writer, KeepsEachRoundWithItsAccountAndSecondsAndTheFileAloneHoldsThem) {
  const std::string name = reinterpret_cast<const char*>(u8"はなこ");
  // Two rounds in one input. The first has no name, so the account stands in for the pupil; the
  // second keeps its name beside the same account.
  const WriterRun run = run_writer(where, round_text(80) + round_text(90, name));
  EXPECT_EQ(run.status, 0) << run.error;
  EXPECT_TRUE(run.lines.empty());
  EXPECT_EQ(rows(path, "SELECT pupil, account, score FROM rounds ORDER BY id"),
            (std::vector<std::string>{account() + "|" + account() + "|80", name + "|" + account() + "|90"}));
  EXPECT_EQ(rows(path, "SELECT position, problem, seconds FROM problems WHERE round = 1"),
            (std::vector<std::string>{"1|1+1|1.5", "2|2+3|4.25"}));
  EXPECT_EQ(rows(path, "PRAGMA journal_mode"), std::vector<std::string>{"delete"});
  for (const char* beside : {"-journal", "-wal", "-shm"})
    EXPECT_FALSE(std::filesystem::exists(path + beside)) << beside;
}

TEST_F(Writer, MakesItsOwnFolderForItsOwnerAlone) {
  const std::string nested = folder.file("data/mokisaru/records.sqlite");
  // Both levels under the temporary folder are missing, and --own-folder is what lets the writer
  // make them. Without it a missing folder is a failure, as a later test shows.
  EXPECT_EQ(run_writer({"--records=" + nested, "--own-folder"}, round_text(80)).status, 0);
  struct stat status {};
  ASSERT_EQ(stat(folder.file("data/mokisaru").c_str(), &status), 0);
  // The mask keeps the set-ID and sticky bits as well, so the mode has to be exactly this.
  EXPECT_EQ(status.st_mode & 07777, 0700u);
  ASSERT_EQ(stat(nested.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 07777, 0600u);
}

TEST_F(Writer, AnEarlierFileOfOursInWalModeIsTakenUpInPlaceKeepingItsRounds) {
  // A first-version file, without account or problem seconds, left marked as WAL. One run has to
  // change the journal mode, move the schema to version 2 and add its own round.
  sql(path,
      "PRAGMA journal_mode = WAL;"
      "CREATE TABLE rounds (id INTEGER PRIMARY KEY, started TEXT NOT NULL, pupil TEXT NOT NULL,"
      " problem_set TEXT NOT NULL, finished INTEGER NOT NULL, seconds INTEGER, score INTEGER);"
      "CREATE INDEX rounds_by_pupil ON rounds (pupil, started);"
      "CREATE TABLE problems (round INTEGER NOT NULL REFERENCES rounds (id), position INTEGER NOT NULL,"
      " problem TEXT NOT NULL, first_attempt_right INTEGER NOT NULL, wrong_answers INTEGER NOT NULL,"
      " skipped INTEGER NOT NULL, answered INTEGER NOT NULL, PRIMARY KEY (round, position)) WITHOUT ROWID;"
      "INSERT INTO rounds VALUES (1, '2026-12-01T09:00:00+09:00', 'taro', 'x', 1, 30, 70);"
      "INSERT INTO problems VALUES (1, 1, '1+1', 1, 0, 0, 1);"
      "PRAGMA application_id = 1835758450; PRAGMA user_version = 1;");
  EXPECT_EQ(run_writer(where, round_text(80)).status, 0);
  EXPECT_EQ(rows(path, "PRAGMA journal_mode"), std::vector<std::string>{"delete"});
  EXPECT_EQ(rows(path, "PRAGMA user_version"), std::vector<std::string>{"2"});
  // The old round keeps its pupil and gets no account, because nothing in the file tells whose
  // account it was.
  EXPECT_EQ(rows(path, "SELECT pupil, account, score FROM rounds ORDER BY id"),
            (std::vector<std::string>{"taro|NULL|70", account() + "|" + account() + "|80"}));
  EXPECT_EQ(rows(path, "SELECT seconds FROM problems WHERE round = 1"), std::vector<std::string>{"NULL"});
}

// A foreign database caught in the middle of a transaction, its changed
// pages already in the file: a read-write open would roll it back.
void foreign_with_hot_journal(const std::string& path) {
  // The transaction runs on another file and its state is copied from there, because closing the
  // connection would undo the changes and remove the journal at the path under test.
  const std::string live = path + ".live";
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(live.c_str(), &db), SQLITE_OK);
  // About 200 KB of rows are rewritten with a cache of a single page, so changed pages spill into
  // the file before any commit while the journal holds their old contents.
  sqlite3_exec(
      db,
      "CREATE TABLE t (x); WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 2000)"
      " INSERT INTO t SELECT randomblob(100) FROM n;"
      "PRAGMA cache_size = 1; BEGIN; UPDATE t SET x = randomblob(100);",
      nullptr, nullptr, nullptr);
  // Both copies have to be made while the transaction is open: the ROLLBACK below restores the
  // pages and clears away the journal.
  std::filesystem::copy_file(live, path);
  std::filesystem::copy_file(live + "-journal", path + "-journal");
  sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

struct NotOurs {
  const char* why;
  std::function<void(const std::string&)> make;
};

TEST_F(Writer, AFileNotOursGetsOneLineAndStaysByteIdentical) {
  // Files that cannot be taken for ours for different reasons: no database at all, marks that do
  // not fit, a newer version, another program's tables, or a journal that SQLite might act on as
  // soon as it opened the file.
  const NotOurs cases[] = {
      {"a text file", [](const std::string& p) { std::ofstream(p) << "hello\n"; }},
      {"marks without tables", [](const std::string& p) { sql(p, "PRAGMA user_version = 1"); }},
      {"our mark, a negative version",
       [](const std::string& p) { sql(p, "PRAGMA application_id = 1835758450; PRAGMA user_version = -1;"); }},
      {"our mark, a newer version",
       [](const std::string& p) {
         sql(p, "CREATE TABLE rounds (x); PRAGMA application_id = 1835758450; PRAGMA user_version = 99;");
       }},
      {"another program's database", [](const std::string& p) { sql(p, "CREATE TABLE t (x)"); }},
      {"another program's, in WAL mode",
       [](const std::string& p) { sql(p, "PRAGMA journal_mode = WAL; CREATE TABLE t (x);"); }},
      {"another program's, a hot journal beside it", foreign_with_hot_journal},
      {"an empty database, a journal beside it",
       [](const std::string& p) {
         sql(p, "VACUUM");
         std::ofstream(p + "-journal") << "not a journal of ours";
       }},
  };
  for (const NotOurs& kind : cases) {
    TempFolder own;
    const std::string file = own.file("records.sqlite");
    kind.make(file);
    // A journal that does not exist reads as an empty string, so the same comparison serves the
    // cases with a journal and those without.
    const std::string before = bytes_of(file), journal_before = bytes_of(file + "-journal");
    expect_one_failure_line(run_writer({"--records=" + file}, round_text(80)), kind.why);
    EXPECT_EQ(bytes_of(file), before) << kind.why;
    EXPECT_EQ(bytes_of(file + "-journal"), journal_before) << kind.why;
  }
}

TEST_F(Writer, WhatIsNoFileToWriteGetsOneLineAndTheWriterReturns) {
  // Opening a FIFO can wait forever for its other end, and run_writer() has no time limit, so a
  // writer that blocked here would hang the test.
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  expect_one_failure_line(run_writer(where, round_text(80)), "a FIFO");
  expect_one_failure_line(run_writer({"--records=" + folder.file("none/records.sqlite")}, round_text(80)),
                          "a folder that is missing");
  std::filesystem::create_directory(folder.file("folder"));
  expect_one_failure_line(run_writer({"--records=" + folder.file("folder")}, round_text(80)), "a folder");
}

TEST_F(Writer, BrokenOrOversizedInputIsRefusedWhole) {
  // Sixty bytes end inside the set line: 17 for the heading, 34 for the start time and 9 more.
  expect_one_failure_line(run_writer(where, round_text(80).substr(0, 60)), "a round cut short");
  EXPECT_FALSE(std::filesystem::exists(path)) << "nothing touched for broken input";

  std::string too_much;
  while (too_much.size() <= writer::kMaxInputBytes) too_much += round_text(80);
  // Every round in this input is valid, so only its size can be the reason, and not even the first
  // rounds are written.
  expect_one_failure_line(run_writer(where, too_much), "input past the bound");
  EXPECT_FALSE(std::filesystem::exists(path));

  // The rounds before a broken one are kept; nothing after it.
  expect_one_failure_line(run_writer(where, round_text(70) + "garbage\n" + round_text(90)), "garbage");
  // The last round is valid too, but reading stops at the garbage, since nothing tells where the
  // next round would start.
  EXPECT_EQ(rows(path, "SELECT score FROM rounds"), std::vector<std::string>{"70"});
}

TEST_F(Writer, AWriterFacingAHeldLockWaitsAndThenKeepsTheRound) {
  // The first run makes the file, so that the lock below is taken on a real records file.
  ASSERT_EQ(run_writer(where, round_text(70)).status, 0);
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &holder), SQLITE_OK);
  // EXCLUSIVE locks the file at once; a plain BEGIN would take no lock until its first statement.
  ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  // The main thread is blocked in run_writer() while the lock is held, so another thread has to
  // let it go. The two never use the connection at the same time, and the join comes before the
  // close.
  std::thread let_go([&] {
    sleep(1);
    sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr);
  });
  const WriterRun run = run_writer(where, round_text(80));
  let_go.join();
  sqlite3_close(holder);
  EXPECT_EQ(run.status, 0) << (run.lines.empty() ? "" : run.lines[0]);
  EXPECT_EQ(rows(path, "SELECT score FROM rounds ORDER BY id"), (std::vector<std::string>{"70", "80"}));
  EXPECT_EQ(rows(path, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
}

TEST_F(Writer, AWriterFacingALockHeldPastItsWaitReportsAndTheFileStaysWhole) {
  ASSERT_EQ(run_writer(where, round_text(70)).status, 0);
  sqlite3* holder = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &holder), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  // The lock is held for the whole run, so the writer has to give up by itself. It is let go
  // before the file is read back, or the checks below would meet it too.
  const WriterRun run = run_writer(where, round_text(80));
  sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(holder);
  expect_one_failure_line(run, "a lock held past the wait");
  EXPECT_EQ(rows(path, "SELECT score FROM rounds"), std::vector<std::string>{"70"});
  EXPECT_EQ(rows(path, "PRAGMA integrity_check"), std::vector<std::string>{"ok"});
}

TEST_F(Writer, ACommandLineNotItsOwnIsRefusedBeforeAnythingIsTouched) {
  // In turn: no file named, a relative path, two places at once, an option repeated, options that
  // are not the writer's, --own-folder with a class, and a value given to an option that takes
  // none.
  const std::vector<std::vector<std::string>> wrong = {
      {},
      {"--records=records.sqlite"},
      {"--records=" + path, "--class=ichinen"},
      {"--records=" + path, "--records=" + path},
      {"--records=" + path, "--csv"},
      {"--records=" + path, "--name=x"},
      {"--class=ichinen", "--own-folder"},
      {"--records=" + path, "--own-folder=yes"},
  };
  for (const auto& arguments : wrong) {
    const WriterRun run = run_writer(arguments, round_text(80));
    EXPECT_EQ(run.status, 2) << (arguments.empty() ? "" : arguments.back());
  }
  // Several of these lines name a usable path, so its absence shows that the arguments were judged
  // before the file was opened.
  EXPECT_FALSE(std::filesystem::exists(path));
}

TEST_F(Writer, AReportOnWhatIsNoRegularFileReturnsAtOnceWithOneLine) {
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  // The report tells its failure on the standard error, where the writer uses the status pipe.
  const WriterRun run = testing::run_program({"report", "--records=" + path}, "");
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(testing::lines_of(run.error).size(), 1u) << run.error;
  // The path is still the FIFO, which gave status 1 above; a 2 here shows that a bad argument is
  // refused before the file is looked at.
  for (const std::vector<std::string>& wrong :
       {std::vector<std::string>{"report", "--records=" + path, "--bom"},
        {"report", "--records=" + path, "--since=2026-1-1"},
        {"report", "--records=" + path, "--charset=ISO-2022-JP"},
        {"report", "--records=" + path, "--name=a\x1b[2J"},
        {"erase", "--records=" + path}})
    EXPECT_EQ(testing::run_program(wrong, "").status, 2) << wrong.back();
}

TEST(ClassName, IsNoPathAndNoOption) {
  // The longest name here has 32 characters and is accepted; the last one refused below has 33.
  for (const char* name : {"ichinen", "1-kumi", "a", "abcdefghijklmnopqrstuvwxyz012345"})
    EXPECT_TRUE(writer::is_class_name(name)) << name;
  // Refusing slashes and dots keeps a name from leading to another folder, and refusing a leading
  // dash keeps it from being read as an option.
  for (const char* name :
       {"", "-x", "Ichinen", "a/b", "..", "a.b", "a b", "abcdefghijklmnopqrstuvwxyz0123456"})
    EXPECT_FALSE(writer::is_class_name(name)) << name;
}

}  // namespace
}  // namespace records
