// SPDX-License-Identifier: MIT
#pragma once
// The report's two forms, each read in one pass over the rounds asked for
// and written as it goes.

#include "records/report/database.h"
#include "records/report/output.h"
#include "records/report/report.h"
#include "records/report/selection.h"

namespace records {

struct Source {
  Database& db;
  const ReportRequest& request;
  const Selection& selection;
};

// The text report: whether there was anything to show.
bool write_text(const Source& source, Output& out);

// Every round and problem as CSV: whether there was any row.
bool write_csv(const Source& source, Output& out);

}  // namespace records
