// SPDX-License-Identifier: MIT
// The text report on a records file whose every value is the fuzzer's:
// it ends well, and what reaches the terminal is well-formed UTF-8 with no
// control or invisible character, in lines of at most 80 columns.

#include <cstdint>
#include <cwchar>

#include "report_fuzz_file.h"
#include "text/encoding.h"

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::use_utf8_locale();
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* bytes, std::size_t size) {
  FuzzedDataProvider data(bytes, size);
  const records::testing::Written written = fuzz::fuzzed_report(data, false);
  fuzz::check(written.status == 0, "a file of ours is always reported");
  fuzz::checked_characters(written.err, U"\n");
  fuzz::checked_characters(written.out, U"\n");
  for (std::size_t start = 0; start < written.out.size();) {
    const std::size_t end = written.out.find('\n', start);
    const std::string line = written.out.substr(start, end - start);
    const std::optional<std::string> sjis = encoding::converted(line, "UTF-8", "CP932");
    fuzz::check(sjis.has_value(), "every character has a Shift-JIS column width");
    fuzz::check(sjis->size() <= 80, "a line is at most 80 columns");
    start = end == std::string::npos ? written.out.size() : end + 1;
  }
  return 0;
}
