// SPDX-License-Identifier: MIT
#include "records/report/functions.h"

#include <new>
#include <vector>

#include "records/report/progress.h"

namespace records {

namespace {

using Values = std::vector<double>;

// SQLite keeps one block for each group, zeroed when first asked for, and it holds just a pointer
// to the group's list. Size 0 makes no block, so median_final gets null if no step made one.
Values** values_of(sqlite3_context* context, bool make) {
  return static_cast<Values**>(sqlite3_aggregate_context(context, make ? sizeof(Values*) : 0));
}

void median_step(sqlite3_context* context, int, sqlite3_value** arguments) {
  if (sqlite3_value_type(arguments[0]) == SQLITE_NULL) return;
  try {
    Values** values = values_of(context, true);
    if (values == nullptr) return sqlite3_result_error_nomem(context);
    // A null pointer in the zeroed block marks the group's first value that is not NULL.
    if (*values == nullptr) *values = new Values;
    (*values)->push_back(sqlite3_value_double(arguments[0]));
  } catch (const std::bad_alloc&) {
    // An exception must not pass through SQLite's C code, so it becomes an error result.
    sqlite3_result_error_nomem(context);
  }
}

// Called once for every group begun, also when the statement stops early.
void median_final(sqlite3_context* context) {
  Values** values = values_of(context, false);
  // A group with no rows or only NULLs has the median NULL.
  if (values == nullptr || *values == nullptr) return sqlite3_result_null(context);
  sqlite3_result_double(context, *median(std::move(**values)));
  // SQLite frees its own block but knows nothing of the list it points to.
  delete *values;
  *values = nullptr;
}

// A NULL time stays absent rather than becoming 0, and is_miss holds no missing time against an
// attempt.
void missed(sqlite3_context* context, int, sqlite3_value** arguments) {
  const bool has_seconds = sqlite3_value_type(arguments[4]) != SQLITE_NULL;
  const Attempt attempt{
      .first_attempt_right = sqlite3_value_int(arguments[0]) != 0,
      .wrong_answers = sqlite3_value_int(arguments[1]),
      .skipped = sqlite3_value_int(arguments[2]) != 0,
      .answered = sqlite3_value_int(arguments[3]) != 0,
      .seconds = has_seconds ? std::optional(sqlite3_value_double(arguments[4])) : std::nullopt,
  };
  sqlite3_result_int(context, is_miss(attempt));
}

// Never called from a file's own schema (views, triggers).
constexpr int kFlags = SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_DIRECTONLY;

}  // namespace

// Functions belong to one connection, so this must run before a statement that uses them is
// prepared there.
void add_report_functions(Database& db) {
  db.check(
      sqlite3_create_function(db.handle(), "median", 1, kFlags, nullptr, nullptr, median_step, median_final));
  db.check(sqlite3_create_function(db.handle(), "missed", 5, kFlags, nullptr, missed, nullptr, nullptr));
}

}  // namespace records
