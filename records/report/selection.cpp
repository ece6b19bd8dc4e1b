// SPDX-License-Identifier: MIT
#include "records/report/selection.h"

namespace records {

namespace {

// Fixed numbers for the parameters: a statement binds only those it names.
constexpr int kAccount = 1;
constexpr int kPupil = 2;
constexpr int kSince = 3;
constexpr int kUntil = 4;

}  // namespace

Selection::Selection(const ReportRequest& request, std::int64_t version)
    : request_(request),
      // The expression is the index's own (rounds_by_child), word for word.
      who_(version >= 2 ? "coalesce(r.account, r.pupil)" : "r.pupil"),
      problem_seconds_(version >= 2 ? "p.seconds" : "NULL") {}

std::string Selection::conditions(bool with_dates, const std::string& also) const {
  std::string sql;
  const auto add = [&](const std::string& condition) {
    sql += (sql.empty() ? " WHERE " : " AND ") + condition;
  };
  if (request_.account) add(who_ + " = ?" + std::to_string(kAccount));
  if (request_.pupil) add("r.pupil = ?" + std::to_string(kPupil));
  if (with_dates && request_.since) add("r.started >= ?" + std::to_string(kSince));
  // Inclusive: up to the start of the next day, local time as recorded.
  if (with_dates && request_.until) add("r.started < date(?" + std::to_string(kUntil) + ", '+1 day')");
  if (!also.empty()) add(also);
  return sql;
}

std::string Selection::where(const std::string& also) const { return conditions(true, also); }

std::string Selection::where_ever() const { return conditions(false, {}); }

void Selection::bind(Statement& statement) const {
  const auto bind_if_named = [&](int index, const std::optional<std::string>& value) {
    if (value && statement.names(index)) statement.bind(index, *value);
  };
  bind_if_named(kAccount, request_.account);
  bind_if_named(kPupil, request_.pupil);
  bind_if_named(kSince, request_.since);
  bind_if_named(kUntil, request_.until);
}

}  // namespace records
