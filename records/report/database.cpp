// SPDX-License-Identifier: MIT
#include "records/report/database.h"

#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstring>
#include <random>

#include "records/report/monotonic.h"
#include "text/encoding.h"

namespace records {

using encoding::printable_ascii;

namespace {

// A short sleep between tries, so that a lock let go is taken soon; of a
// length of its own each time, so that writers waiting together do not
// keep trying in step, the same ones always losing.
constexpr double kLockRetrySeconds = 0.001;

double retry_pause() {
  static std::minstd_rand random(static_cast<std::minstd_rand::result_type>(getpid()));
  return kLockRetrySeconds * (0.5 + std::uniform_real_distribution<double>(0, 1)(random));
}

struct Reason {
  int code;
  const char* japanese;
};

// SQLite's primary result codes as a parent reads them.
constexpr Reason kReasons[] = {
    {SQLITE_BUSY, "ほかのプログラムが使用中です"},   {SQLITE_LOCKED, "ほかのプログラムが使用中です"},
    {SQLITE_NOTADB, "データベースではありません"},   {SQLITE_CORRUPT, "データベースが壊れています"},
    {SQLITE_READONLY, "書き込みが許されていません"}, {SQLITE_PERM, "許可がありません"},
    {SQLITE_FULL, "ディスクがいっぱいです"},         {SQLITE_CANTOPEN, "ファイルを開けません"},
    {SQLITE_IOERR, "読み書きに失敗しました"},
};

}  // namespace

Failure failure_of(int code, std::string_view message) {
  const int primary = code & 0xFF;
  const auto reason = std::find_if(std::begin(kReasons), std::end(kReasons),
                                   [&](const Reason& r) { return r.code == primary; });
  // SQLite's message may quote names from the file itself.
  return {reason == std::end(kReasons) ? "エラーが起きました" : reason->japanese, printable_ascii(message),
          primary == SQLITE_BUSY || primary == SQLITE_LOCKED};
}

Failure failure_of_errno(int error) {
  const char* japanese = "ファイルを作れません";
  if (error == EACCES || error == EPERM) japanese = "許可がありません";
  if (error == EROFS) japanese = "書き込みが許されていません";
  if (error == ENOSPC || error == EDQUOT) japanese = "ディスクがいっぱいです";
  if (error == ENOENT || error == ENOTDIR) japanese = "フォルダがありません";
  return {japanese, printable_ascii(std::strerror(error))};
}

namespace {

// The file's name as SQLite takes it. A path is a path: one that began with
// "file:" would otherwise be read as a URI, whose parameters could choose
// how the file is opened. Only an immutable file is named by a URI of our
// own, every byte of the path but the plainest percent-encoded.
std::string name_for_sqlite(const std::string& path, Opening opening) {
  if (opening != Opening::Immutable) return path.starts_with('/') ? path : "./" + path;
  // "file:///abs" or "file:./rel": never an authority, whatever the path.
  std::string uri = path.starts_with('/') ? "file://" : "file:./";
  for (const char c : path) {
    const auto byte = static_cast<unsigned char>(c);
    if (std::isalnum(byte) || std::strchr("/-._~", c)) {
      uri += c;
    } else {
      constexpr char kHex[] = "0123456789ABCDEF";
      uri += {'%', kHex[byte >> 4], kHex[byte & 0xF]};
    }
  }
  return uri + "?mode=ro&immutable=1";
}

// A connection is used by one thread alone: it takes no mutex on each call.
int flags_for(Opening opening) {
  if (opening == Opening::ReadWrite) return SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX;
  if (opening == Opening::Immutable) return SQLITE_OPEN_READONLY | SQLITE_OPEN_URI | SQLITE_OPEN_NOMUTEX;
  return SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX;
}

}  // namespace

Database::Database(const std::string& path, Opening opening) {
  const std::string name = name_for_sqlite(path, opening);
  const int opened = sqlite3_open_v2(name.c_str(), &db_, flags_for(opening), nullptr);
  if (opened != SQLITE_OK) {
    const Failure failure = failure_of(opened, db_ ? sqlite3_errmsg(db_) : sqlite3_errstr(opened));
    sqlite3_close(db_);
    throw DatabaseError{failure};
  }
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_handler(db_, wait_for_lock, this);
  // A shared file may have been written by anyone in the class: what its
  // schema holds (triggers, views) runs with no more than plain SQL.
  sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
}

Database::~Database() { sqlite3_close(db_); }

bool Database::pause_for_lock() const {
  const double left = deadline_ - monotonic_seconds();
  if (left <= 0) return false;
  const double pause = std::min(left, retry_pause());
  const timespec sleep{0, static_cast<long>(pause * 1e9)};
  nanosleep(&sleep, nullptr);
  return true;
}

int Database::wait_for_lock(void* db, int) { return static_cast<const Database*>(db)->pause_for_lock(); }

void Database::retry_while_busy(const char* sql) {
  for (;;) {
    try {
      execute(sql);
      return;
    } catch (const DatabaseError& error) {
      if (!error.failure.busy || !pause_for_lock()) throw;
    }
  }
}

void Database::check(int code) const {
  if (code != SQLITE_OK && code != SQLITE_ROW && code != SQLITE_DONE)
    throw DatabaseError{failure_of(code, sqlite3_errmsg(db_))};
}

void Database::execute(const char* sql) { check(sqlite3_exec(db_, sql, nullptr, nullptr, nullptr)); }

std::int64_t Database::integer(const char* sql) {
  Statement statement(*this, sql);
  return statement.step() ? statement.integer(0) : 0;
}

Statement::Statement(const Database& db, const char* sql) : db_(db) {
  db_.check(sqlite3_prepare_v2(db_.handle(), sql, -1, &statement_, nullptr));
}

Statement::~Statement() { sqlite3_finalize(statement_); }

Statement& Statement::bind(int index, const std::string& text) {
  db_.check(
      sqlite3_bind_text(statement_, index, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT));
  return *this;
}

Statement& Statement::bind(int index, std::int64_t value) {
  db_.check(sqlite3_bind_int64(statement_, index, value));
  return *this;
}

Statement& Statement::bind(int index, const std::optional<std::string>& text) {
  if (text) return bind(index, *text);
  db_.check(sqlite3_bind_null(statement_, index));
  return *this;
}

Statement& Statement::bind(int index, std::optional<std::int64_t> value) {
  if (value) return bind(index, *value);
  db_.check(sqlite3_bind_null(statement_, index));
  return *this;
}

Statement& Statement::bind(int index, double value) {
  db_.check(sqlite3_bind_double(statement_, index, value));
  return *this;
}

Statement& Statement::bind(int index, std::optional<double> value) {
  if (value) return bind(index, *value);
  db_.check(sqlite3_bind_null(statement_, index));
  return *this;
}

bool Statement::names(int index) const {
  const char* name = sqlite3_bind_parameter_name(statement_, index);
  return name != nullptr && std::string_view(name) == "?" + std::to_string(index);
}

bool Statement::step() {
  const int result = sqlite3_step(statement_);
  db_.check(result);
  return result == SQLITE_ROW;
}

void Statement::run() {
  while (step()) {
  }
  sqlite3_reset(statement_);
}

bool Statement::is_null(int column) const { return sqlite3_column_type(statement_, column) == SQLITE_NULL; }

std::int64_t Statement::integer(int column) const { return sqlite3_column_int64(statement_, column); }

double Statement::real(int column) const { return sqlite3_column_double(statement_, column); }

std::string Statement::text(int column) const { return std::string(view(column)); }

std::string_view Statement::view(int column) const {
  const auto* bytes = sqlite3_column_text(statement_, column);
  const int size = sqlite3_column_bytes(statement_, column);
  return bytes ? std::string_view(reinterpret_cast<const char*>(bytes), static_cast<std::size_t>(size))
               : std::string_view();
}

}  // namespace records
