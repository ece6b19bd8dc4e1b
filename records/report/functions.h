// SPDX-License-Identifier: MIT
#pragma once
// The report's own SQL functions, so that a class's figures are summed up
// inside SQLite, row by row, without each row coming out:
//   median(x)                         the median of the values not NULL
//   missed(first_attempt_right, wrong_answers, skipped, answered, seconds)
//                                     1 for an attempt that was no good (is_miss)

#include "records/report/database.h"

namespace records {

void add_report_functions(Database& db);

}  // namespace records
