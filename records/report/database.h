// SPDX-License-Identifier: MIT
#pragma once
// SQLite as the records use it: a connection whose every wait for another
// process's lock ends at a deadline, prepared statements with bound
// parameters only, and SQLite's results as failures in both languages.

#include <sqlite3.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "records/report/failure.h"

namespace records {

// Thrown inside the module only; the interface answers with results.
struct DatabaseError {
  Failure failure;
};

// The failure an SQLite result code and message stand for.
Failure failure_of(int code, std::string_view message);
// The failure an errno stands for.
Failure failure_of_errno(int error);

// How a file that exists is opened. Immutable: for a file that holds every
// round itself and that no program of ours writes any more (one an older
// program left in WAL mode, with no -wal beside it); SQLite then takes no
// lock and makes no file beside it.
enum class Opening { ReadWrite, ReadOnly, Immutable };

class Database {
 public:
  Database(const std::string& path, Opening opening);
  // Opens a file that exists, for reading and writing or for reading only.
  Database(const std::string& path, bool writable)
      : Database(path, writable ? Opening::ReadWrite : Opening::ReadOnly) {}
  ~Database();
  Database(const Database&) = delete;
  Database& operator=(const Database&) = delete;

  sqlite3* handle() const { return db_; }
  // A wait for another process's lock gives up at `deadline` (monotonic
  // seconds).
  void wait_until(double deadline) { deadline_ = deadline; }
  // Runs statements that bind nothing and return nothing.
  void execute(const char* sql);
  // The same for one that SQLite lets fail at once when the file is busy,
  // rather than wait (a change of journal mode): tried again until the
  // deadline.
  void retry_while_busy(const char* sql);
  // The one integer a statement returns.
  std::int64_t integer(const char* sql);
  // Throws the failure of an SQLite result other than success.
  void check(int code) const;

 private:
  // A short pause before another try; false once the deadline has passed.
  bool pause_for_lock() const;
  static int wait_for_lock(void* db, int attempts);

  sqlite3* db_ = nullptr;
  double deadline_ = 0;
};

class Statement {
 public:
  Statement(const Database& db, const char* sql);
  ~Statement();
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  Statement& bind(int index, const std::string& text);
  Statement& bind(int index, std::int64_t value);
  // Nothing binds NULL.
  Statement& bind(int index, const std::optional<std::string>& text);
  Statement& bind(int index, std::optional<std::int64_t> value);
  Statement& bind(int index, double value);
  Statement& bind(int index, std::optional<double> value);
  // Whether the statement names parameter ?index.
  bool names(int index) const;
  // Steps once: whether a row is there to read.
  bool step();
  // Steps to the end and resets for new parameters.
  void run();

  bool is_null(int column) const;
  std::int64_t integer(int column) const;
  double real(int column) const;
  std::string text(int column) const;
  // The same, valid until the next step.
  std::string_view view(int column) const;

 private:
  const Database& db_;
  sqlite3_stmt* statement_ = nullptr;
};

}  // namespace records
