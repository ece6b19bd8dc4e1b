// SPDX-License-Identifier: MIT
#pragma once
// The rounds a report asks for, as SQL: one statement for each case, each
// condition present only when asked, so that SQLite can walk the index on
// the account (a condition written "?1 IS NULL OR ..." keeps it off).

#include <string>

#include "records/report/database.h"
#include "records/report/report.h"

namespace records {

class Selection {
 public:
  // `version`: the file's schema version, which decides its columns.
  Selection(const ReportRequest& request, std::int64_t version);

  // Whose rounds: the account, or the pupil in a file of version 1.
  const std::string& who() const { return who_; }
  // A child: an account and the display name played under, so that
  // brothers and sisters on one login, each with --name, stay apart. Two
  // columns, in the order of the index on them.
  std::string child() const { return who_ + ", r.pupil"; }
  // A problem's seconds to its right answer; NULL in a file of version 1.
  const std::string& problem_seconds() const { return problem_seconds_; }
  // " WHERE ..." over rounds r, or nothing when all are asked for; with
  // `also`, that condition too.
  std::string where(const std::string& also = {}) const;
  // The same without the dates: for who has not played since --since.
  std::string where_ever() const;
  // The first parameter number a statement may use for values of its own.
  static constexpr int kOwnParameters = 5;
  // Binds what where() or where_ever() named.
  void bind(Statement& statement) const;

 private:
  std::string conditions(bool with_dates, const std::string& also) const;

  const ReportRequest& request_;
  std::string who_;
  std::string problem_seconds_;
};

}  // namespace records
