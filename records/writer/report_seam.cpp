// SPDX-License-Identifier: MIT
#include "records/writer/report_seam.h"

#include "records/report.h"
#include "records/text.h"

namespace records::writer {

namespace {

// Text that cannot be converted to the charset is still shown, reduced to printable ASCII, rather
// than dropped.
std::string in_charset(const std::string& shift_jis, const std::string& charset) {
  return converted(shift_jis, "CP932", charset.c_str()).value_or(printable_ascii(shift_jis));
}

}  // namespace

int write_report(const ReportRequest& request, std::FILE* out, std::FILE* err) {
  // The report's name filter narrows a pupil's own rounds to the account.
  const records::Report report = make_report(
      {request.path, request.account ? request.account : request.pupil, request.since, request.csv});
  // The mark goes out only ahead of CSV text, so a report that yields none leaves no stray bytes
  // on the output.
  if (request.csv && request.bom && !report.csv.empty()) std::fputs("\xEF\xBB\xBF", out);
  // Written by size and without in_charset, so the bytes go out as make_report built them.
  std::fwrite(report.csv.data(), 1, report.csv.size(), out);
  for (const std::string& line : report.table)
    std::fprintf(out, "%s\n", in_charset(line, request.charset).c_str());
  if (!report.message.empty()) std::fprintf(err, "%s\n", in_charset(report.message, request.charset).c_str());
  return report.status;
}

}  // namespace records::writer
