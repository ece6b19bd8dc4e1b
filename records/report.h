// SPDX-License-Identifier: MIT
#pragma once
// The report on a records file, read without changing it: a table per
// pupil for a parent or teacher, or every round and problem as CSV.

#include "records/module.h"

namespace records {

Report make_report(const ReportRequest& request);

}  // namespace records
