// SPDX-License-Identifier: MIT
#include "records/store.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <new>

#include "records/monotonic.h"
#include "records/report/schema.h"
#include "records/stored_round.h"

namespace records {

namespace {

// Every folder on the way to the file that is missing, made for its owner
// alone.
void make_own_folder(const std::string& path) {
  for (std::size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1)) {
    const std::string folder = path.substr(0, slash);
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) throw DatabaseError{failure_of_errno(errno)};
  }
}

// A new file is its owner's alone; SQLite gives its WAL and shared-memory
// files the same mode.
void create_if_missing(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOCTTY, 0600);
  if (fd >= 0) {
    ::close(fd);
  } else if (errno != EEXIST) {
    throw DatabaseError{failure_of_errno(errno)};
  }
}

const Failure kOutOfMemory{"メモリが不足です", "out of memory"};

SaveResult not_saved(const Failure& failure, const std::string& path) {
  return {failure.busy ? SaveResult::Outcome::Busy : SaveResult::Outcome::Failed,
          failure_line(Failed::Keeping, failure, path)};
}

}  // namespace

SqliteStore::SqliteStore(std::string path, bool own_folder, std::optional<std::string> pupil)
    : path_(std::move(path)), own_folder_(own_folder), pupil_(std::move(pupil)) {}

SqliteStore::~SqliteStore() {
  if (!db_) return;
  sqlite3_exec(db_->handle(), "PRAGMA synchronous = NORMAL", nullptr, nullptr, nullptr);
  sqlite3_wal_checkpoint_v2(db_->handle(), nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
}

Database& SqliteStore::connection(double deadline) {
  if (db_) {
    db_->wait_until(deadline);
    return *db_;
  }
  if (own_folder_) make_own_folder(path_);
  create_if_missing(path_);
  auto db = std::make_unique<Database>(path_, true);
  db->wait_until(deadline);
  // Closed on a file of someone else's in WAL mode, SQLite would move that
  // WAL's pages into it: not before the file is known to be ours.
  sqlite3_db_config(db->handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  const FileKind kind = kind_of(*db);
  if (kind != FileKind::Empty && kind != FileKind::Ours) throw DatabaseError{failure_of_kind(kind)};
  sqlite3_db_config(db->handle(), SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 0, nullptr);
  // WAL: writers do not wait for readers, nor readers for writers. While
  // the program runs nothing is synced, since a sync may take longer than
  // the child may wait: a round is safe from the program's end on at once,
  // and from the machine's at the checkpoint the store makes when it is
  // closed, synced then. WAL frames carry checksums: a machine that fails
  // before costs the rounds not synced, never the file.
  db->execute("PRAGMA synchronous = OFF; PRAGMA wal_autocheckpoint = 0;");
  // A new file turns to WAL once, by whichever copy comes first.
  db->retry_while_busy("PRAGMA journal_mode = WAL");
  db_ = std::move(db);
  return *db_;
}

SaveResult SqliteStore::save(const std::vector<EndedRound>& rounds, double lock_wait) {
  try {
    if (!pupil_) pupil_ = login_name();
    std::vector<Round> stored;
    for (const EndedRound& ended : rounds) stored.push_back(stored_round(ended, *pupil_));
    return add(stored, lock_wait);
  } catch (const std::bad_alloc&) {
    return not_saved(kOutOfMemory, path_);
  }
}

SaveResult SqliteStore::add(const std::vector<Round>& rounds, double lock_wait) {
  const double deadline = monotonic_seconds() + lock_wait;
  try {
    Database& db = connection(deadline);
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
                      "INSERT INTO rounds (started, pupil, problem_set, finished, seconds, score)"
                      " VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
  const auto shown = [&](int value) {
    return round.finished ? std::optional<std::int64_t>(value) : std::nullopt;
  };
  add_round.bind(1, round.started)
      .bind(2, round.pupil)
      .bind(3, round.problem_set)
      .bind(4, std::int64_t{round.finished})
      .bind(5, shown(round.seconds))
      .bind(6, shown(round.score))
      .run();
  const std::int64_t id = sqlite3_last_insert_rowid(db.handle());
  Statement add_problem(db,
                        "INSERT INTO problems (round, position, problem, first_attempt_right, wrong_answers,"
                        " skipped, answered) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  std::int64_t position = 0;
  for (const Problem& problem : round.problems) {
    add_problem.bind(1, id)
        .bind(2, ++position)
        .bind(3, problem.text)
        .bind(4, std::int64_t{problem.first_attempt_right})
        .bind(5, std::int64_t{problem.wrong_answers})
        .bind(6, std::int64_t{problem.skipped})
        .bind(7, std::int64_t{problem.answered})
        .run();
  }
}

}  // namespace records
