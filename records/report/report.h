// SPDX-License-Identifier: MIT
#pragma once
// The report on a records file, read without changing it: for a parent,
// each problem set's rounds week by week and the facts not yet known; for
// a teacher, a line a child and the class's missed facts; or every round
// and problem as CSV for a spreadsheet.

#include <cstdio>
#include <optional>
#include <string>

namespace records {

struct ReportRequest {
  std::string path;                         // opened read-only, never created
  std::optional<std::string> pupil;         // --name: display name filter (UTF-8)
  std::optional<std::string> account;       // only this account's rounds (a pupil of a class)
  std::optional<std::string> since, until;  // YYYY-MM-DD, inclusive
  bool csv = false, bom = false, detail = false;
  std::string charset = "UTF-8";  // of the text report; the CSV is always UTF-8
};

// Writes the report or the CSV to `out` as it goes, messages to `err`
// (in `charset`); the exit status: 0, 1 when the file cannot be read or the
// output written, 2 for a request out of bounds.
int write_report(const ReportRequest& request, std::FILE* out, std::FILE* err);

}  // namespace records
