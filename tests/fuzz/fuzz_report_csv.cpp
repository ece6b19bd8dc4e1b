// SPDX-License-Identifier: MIT
// The CSV of a records file whose every value is the fuzzer's: well-formed
// UTF-8 with no control or invisible character, rows ended by CR LF, every
// row of the header's fields once its quotes are read, and no field that a
// spreadsheet would start a formula with.

#include <cstdint>
#include <string_view>
#include <vector>

#include "report_fuzz_file.h"

namespace {

// The fields of one row, its quotes read as a spreadsheet reads them.
std::vector<std::string> fields_of(std::string_view row) {
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (std::size_t i = 0; i < row.size(); ++i) {
    const char c = row[i];
    if (quoted && c == '"' && i + 1 < row.size() && row[i + 1] == '"') {
      fields.back() += '"';
      ++i;
    } else if (c == '"') {
      fuzz::check(quoted || fields.back().empty(), "a quote opens only a field");
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      fields.emplace_back();
    } else {
      fields.back() += c;
    }
  }
  fuzz::check(!quoted, "every quote closed within its row");
  return fields;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::use_utf8_locale();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  FuzzedDataProvider data(bytes, size);
  const records::testing::Written written = fuzz::fuzzed_report(data, true);
  fuzz::check(written.status == 0, "a file of ours is always reported");
  fuzz::checked_characters(written.err, U"\n");
  fuzz::checked_characters(written.out, U"\r\n");
  std::string_view csv = written.out;
  if (csv.starts_with("\xEF\xBB\xBF")) csv.remove_prefix(3);
  std::size_t columns = 0;
  while (!csv.empty()) {
    const std::size_t end = csv.find("\r\n");
    fuzz::check(end != std::string_view::npos, "every row ends with CR LF");
    const std::vector<std::string> fields = fields_of(csv.substr(0, end));
    if (columns == 0) columns = fields.size();
    fuzz::check(fields.size() == columns, "every row has the header's fields");
    for (const std::string& field : fields) {
      fuzz::check(field.empty() || std::string_view("=+-@").find(field[0]) == std::string_view::npos,
                  "no field starts a formula");
    }
    csv.remove_prefix(end + 2);
  }
  return 0;
}
