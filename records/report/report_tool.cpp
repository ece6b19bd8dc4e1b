// SPDX-License-Identifier: MIT
// The report alone, for the scale bench and for trying the report by hand
// until the writer program serves it:
//   records_report_tool FILE [--name=N] [--account=A] [--since=D] [--until=D]
//                            [--csv] [--bom] [--detail] [--charset=C]

#include <cstdio>
#include <cstring>
#include <string_view>

#include "records/report/report.h"

namespace {

bool take(std::string_view argument, std::string_view option, std::optional<std::string>& value) {
  if (!argument.starts_with(option)) return false;
  value = std::string(argument.substr(option.size()));
  return true;
}

}  // namespace

int main(int argc, char* argv[]) {
  if (argc < 2) {
    std::fputs("usage: records_report_tool FILE [options]\n", stderr);
    return 2;
  }
  records::ReportRequest request{.path = argv[1]};
  std::optional<std::string> charset;
  for (int i = 2; i < argc; ++i) {
    const std::string_view argument = argv[i];
    if (take(argument, "--name=", request.pupil) || take(argument, "--account=", request.account) ||
        take(argument, "--since=", request.since) || take(argument, "--until=", request.until) ||
        take(argument, "--charset=", charset))
      continue;
    if (argument == "--csv" || argument == "--bom" || argument == "--detail") {
      (argument == "--csv" ? request.csv : argument == "--bom" ? request.bom : request.detail) = true;
      continue;
    }
    std::fprintf(stderr, "records_report_tool: unknown argument %d\n", i);
    return 2;
  }
  if (charset) request.charset = *charset;
  return records::write_report(request, stdout, stderr);
}
