// SPDX-License-Identifier: MIT
#include "records/writer/store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <new>

#include "records/report/monotonic.h"
#include "records/report/schema.h"
#include "records/writer/stored_round.h"

namespace records {

namespace {

// How long a writer tries to take an earlier WAL file to itself.
constexpr double kJournalChangeWait = 0.5;

// Every folder on the way to the file that is missing, made for its owner
// alone.
void make_own_folder(const std::string& path) {
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) throw DatabaseError{failure_of_errno(errno)};
  }
}

// The new file's mode is exactly the one asked for, whatever the umask;
// SQLite gives its journal the same.
void create(const std::string& path, const NewFile& new_file) {
  const int fd =
      ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY, new_file.mode);
  if (fd >= 0) {
    const bool set = ::fchmod(fd, new_file.mode) == 0;
    const int error = errno;
    ::close(fd);
    if (!set) throw DatabaseError{failure_of_errno(error)};
  } else if (errno != EEXIST) {
    throw DatabaseError{failure_of_errno(errno)};
  }
}

// Anything at all, a link included: only a missing or empty file holds
// nothing.
bool holds_something(const std::string& path) {
  struct stat status {};
  return ::lstat(path.c_str(), &status) == 0 && (!S_ISREG(status.st_mode) || status.st_size > 0);
}

// An SQLite file of no schema is only empty when nothing beside it can
// bring one back: a hot journal or a WAL file with frames might be another
// program's. SQLite takes an empty journal for none, and an empty WAL has
// no frames; a file of no bytes at all leaves a journal unused (another
// writer's first transaction may be under way), so it is empty whatever is
// beside it.
bool empty_for_sure(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0 && status.st_size == 0) return true;
  return !holds_something(path + "-journal") && !holds_something(path + "-wal");
}

// Made if missing, then looked at from its header: only a file of ours, or
// one with nothing in it, is handed to SQLite for writing.
void check_marks(const std::string& path, const NewFile& new_file) {
  FileCheck check = check_file(path, new_file.follow_links);
  if (!check.exists) {
    create(path, new_file);
    check = check_file(path, new_file.follow_links);
  }
  if (check.failure) throw DatabaseError{*check.failure};
  FileKind kind = check.marks.kind;
  if (kind == FileKind::Empty && !empty_for_sure(path)) kind = FileKind::Foreign;
  if (kind != FileKind::Ours && kind != FileKind::Empty) throw DatabaseError{failure_of_kind(kind)};
}

// One of our files in WAL mode, from an earlier version, is turned back to
// the rollback journal (a file already in it is left as it is). That needs
// the file to itself: while another process keeps it open in WAL mode, the
// round is written all the same, and a later writer turns it.
void leave_wal(Database& db, double deadline) {
  db.wait_until(std::min(deadline, monotonic_seconds() + kJournalChangeWait));
  try {
    db.retry_while_busy("PRAGMA journal_mode = DELETE");
  } catch (const DatabaseError& error) {
    if (!error.failure.busy) throw;
  }
  db.wait_until(deadline);
}

const Failure kOutOfMemory{"メモリが不足です", "out of memory"};

SaveResult not_saved(const Failure& failure, const std::string& path) {
  return {failure.busy ? SaveResult::Outcome::Busy : SaveResult::Outcome::Failed,
          failure_line(Failed::Keeping, failure, path)};
}

}  // namespace

SqliteStore::SqliteStore(std::string path, NewFile new_file) : path_(std::move(path)), new_file_(new_file) {}

Database& SqliteStore::connection(double deadline) {
  if (!db_) {
    if (new_file_.make_folders) make_own_folder(path_);
    check_marks(path_, new_file_);
    db_ = std::make_unique<Database>(path_, true);
  }
  db_->wait_until(deadline);
  return *db_;
}

SaveResult SqliteStore::add(const std::vector<Round>& rounds, double lock_wait) {
  const double deadline = monotonic_seconds() + lock_wait;
  try {
    Database& db = connection(deadline);
    leave_wal(db, deadline);
    db.execute("BEGIN IMMEDIATE");
    try {
      // Another copy may have made the schema since the file was checked.
      bring_up_to_date(db);
      for (const Round& round : rounds) insert(db, round);
      db.execute("COMMIT");
    } catch (const DatabaseError&) {
      sqlite3_exec(db.handle(), "ROLLBACK", nullptr, nullptr, nullptr);
      throw;
    }
    return {};
  } catch (const DatabaseError& error) {
    // A busy file is kept open for the next try; any other is let go.
    if (!error.failure.busy) db_.reset();
    return not_saved(error.failure, path_);
  } catch (const std::bad_alloc&) {
    return not_saved(kOutOfMemory, path_);
  }
}

void SqliteStore::insert(Database& db, const Round& round) {
  Statement add_round(db,
                      "INSERT INTO rounds (started, pupil, problem_set, finished, seconds, score, account)"
                      " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  const auto shown = [&](int value) {
    return round.finished ? std::optional<std::int64_t>(value) : std::nullopt;
  };
  add_round.bind(1, round.started)
      .bind(2, round.pupil)
      .bind(3, round.problem_set)
      .bind(4, std::int64_t{round.finished})
      .bind(5, shown(round.seconds))
      .bind(6, shown(round.score))
      .bind(7, round.account)
      .run();
  const std::int64_t id = sqlite3_last_insert_rowid(db.handle());
  Statement add_problem(db,
                        "INSERT INTO problems (round, position, problem, first_attempt_right, wrong_answers,"
                        " skipped, answered, seconds) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
  std::int64_t position = 0;
  for (const Problem& problem : round.problems) {
    add_problem.bind(1, id)
        .bind(2, ++position)
        .bind(3, problem.text)
        .bind(4, std::int64_t{problem.first_attempt_right})
        .bind(5, std::int64_t{problem.wrong_answers})
        .bind(6, std::int64_t{problem.skipped})
        .bind(7, std::int64_t{problem.answered})
        .bind(8, problem.seconds)
        .run();
  }
}

}  // namespace records
