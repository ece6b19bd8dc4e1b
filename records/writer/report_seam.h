// SPDX-License-Identifier: MIT
#pragma once
// The report as the writer asks for it: the request in the report's own
// shape, handed to the report's code.

#include <cstdio>
#include <optional>
#include <string>

namespace records::writer {

struct ReportRequest {
  std::string path;                         // opened read-only, never created
  std::optional<std::string> pupil;         // --name: display name filter (UTF-8)
  std::optional<std::string> account;       // a pupil of a class: only this account's rounds
  std::optional<std::string> since, until;  // YYYY-MM-DD, inclusive
  bool csv = false, bom = false, detail = false;
  std::string charset = "UTF-8";  // of the text report; the CSV is always UTF-8
};

// Writes the report or the CSV to `out`, messages to `err`; the exit status.
int write_report(const ReportRequest& request, std::FILE* out, std::FILE* err);

}  // namespace records::writer
