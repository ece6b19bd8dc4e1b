// SPDX-License-Identifier: MIT
#pragma once
// A records file made from the fuzzer's bytes: a few rounds whose every
// text (account, name, set, start, facts) and number is the fuzzer's, and
// the report written on it, caught whole.

#include <fcntl.h>
#include <fuzzer/FuzzedDataProvider.h>
#include <stdio.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "fuzz_check.h"
#include "records/report/report.h"
#include "records/report/schema.h"
#include "tests/records/report_capture.h"

namespace fuzz {

// A file of its own for the whole run, in memory where there is /dev/shm.
inline const std::string& records_path() {
  // The lambda runs on the first call only. Every later input gets the same path, so
  // write_fuzzed_records has to empty the file each time.
  static const std::string path = [] {
    std::string pattern =
        (access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp") + std::string("/fuzz-report-XXXXXX");
    // mkstemp writes the name it picks over the X's, so `pattern` must be a string it can change.
    // The file stays behind, empty, because truncate does not create one.
    const int fd = mkstemp(pattern.data());
    check(fd >= 0, "a temporary file can be made");
    close(fd);
    return pattern;
  }();
  return path;
}

// No text and an empty text are different outcomes, so an account can be missing as well as blank.
inline std::optional<std::string> maybe_text(FuzzedDataProvider& data, std::size_t most) {
  if (data.ConsumeBool()) return std::nullopt;
  return data.ConsumeRandomLengthString(most);
}

inline void write_fuzzed_records(FuzzedDataProvider& data) {
  const std::string& path = records_path();
  // SQLite takes an empty file as a new database, so no row of an earlier input is left to change
  // what this one does.
  check(truncate(path.c_str(), 0) == 0, "the file can be emptied");
  records::Database db(path, true);
  db.execute("BEGIN");
  records::bring_up_to_date(db);
  records::Statement round(
      db,
      "INSERT INTO rounds (started, account, pupil, problem_set, finished, seconds, score)"
      " VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7)");
  // OR IGNORE drops a row that breaks a constraint instead of failing the run. Up to 12 problems
  // draw their positions from the 15 values -2 to 12, so repeats within a round are common.
  records::Statement problem(
      db,
      "INSERT OR IGNORE INTO problems (round, position, problem, first_attempt_right,"
      " wrong_answers, skipped, answered, seconds) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)");
  const int rounds = data.ConsumeIntegralInRange(1, 8);
  // Once the bytes are spent, `data` gives only lowest values and empty strings, so further rounds
  // would add nothing new. An empty input writes no round at all.
  for (int r = 0; r < rounds && data.remaining_bytes() > 0; ++r) {
    const bool finished = data.ConsumeBool();
    round.bind(1, "2026-12-" + data.ConsumeRandomLengthString(12))
        .bind(2, maybe_text(data, 40))
        .bind(3, data.ConsumeRandomLengthString(80))
        .bind(4, data.ConsumeRandomLengthString(60))
        .bind(5, std::int64_t{finished})
        .bind(6, finished ? std::optional<std::int64_t>(data.ConsumeIntegral<std::int32_t>()) : std::nullopt)
        .bind(7, finished ? std::optional<std::int64_t>(data.ConsumeIntegral<std::int32_t>()) : std::nullopt)
        .run();
    // Read before any problem goes in, since each insert into `problems` moves the last row id on.
    const std::int64_t id = sqlite3_last_insert_rowid(db.handle());
    const int problems = data.ConsumeIntegralInRange(0, 12);
    for (int p = 0; p < problems; ++p) {
      // One byte holds five facts: 0x2D is 2 wrong answers (high four bits), first attempt right
      // (bit 0), not skipped (bit 1), answered (bit 2) and seconds present (bit 3). The facts may
      // contradict each other, as they do here.
      const auto flags = data.ConsumeIntegral<std::uint8_t>();
      problem.bind(1, id)
          .bind(2, std::int64_t{data.ConsumeIntegralInRange(-2, 12)})
          .bind(3, data.ConsumeRandomLengthString(20))
          .bind(4, std::int64_t{flags & 1})
          .bind(5, std::int64_t{flags >> 4})
          .bind(6, std::int64_t{(flags >> 1) & 1})
          .bind(7, std::int64_t{(flags >> 2) & 1})
          .bind(8, (flags & 8) ? std::optional(data.ConsumeFloatingPoint<double>()) : std::nullopt)
          .run();
    }
  }
  // The report gets only the path, so the rows must be committed before fuzzed_report goes on to
  // it.
  db.execute("COMMIT");
}

inline records::testing::Written fuzzed_report(FuzzedDataProvider& data, bool csv) {
  const std::string days[] = {"2026-12-01", "2026-12-15", "2026-12-31"};
  records::ReportRequest request{.path = records_path(), .csv = csv};
  // The two limits are drawn apart, so either may be missing and `since` may fall after `until`, a
  // period that holds no day.
  if (data.ConsumeBool()) request.since = days[data.ConsumeIntegralInRange(0, 2)];
  if (data.ConsumeBool()) request.until = days[data.ConsumeIntegralInRange(0, 2)];
  request.detail = data.ConsumeBool();
  request.bom = data.ConsumeBool();
  write_fuzzed_records(data);
  return records::testing::report_on(request);
}

// Every character of `text` well-formed UTF-8 and shown as itself: no
// control but the line ends allowed, nothing invisible or turning the text
// around. Returns the code points.
inline std::u32string checked_characters(std::string_view text, std::u32string_view line_ends) {
  std::u32string characters;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : 2;
    check(lead < 0x80 || (lead >= 0xC2 && lead <= 0xF4), "well-formed UTF-8: a lead byte");
    check(i + length <= text.size(), "well-formed UTF-8: whole characters");
    // The mask keeps the lead byte's payload: 0x1F, 0x0F or 0x07 for 2, 3 or 4 bytes. E3 81 82
    // gives 3, then 0xC1, then 0x3042.
    char32_t code = length == 1 ? lead : lead & (0x7F >> length);
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      check((next & 0xC0) == 0x80, "well-formed UTF-8: continuation bytes");
      code = code << 6 | (next & 0x3F);
    }
    const bool control = code < 0x20 || (code >= 0x7F && code <= 0x9F);
    // `line_ends` is a set, not a sequence: each of its characters passes wherever it stands.
    check(!control || line_ends.find(code) != std::u32string_view::npos, "no control character");
    const bool hidden = (code >= 0x200B && code <= 0x200F) || (code >= 0x2028 && code <= 0x202E) ||
                        (code >= 0x2060 && code <= 0x206F) || code == 0xFEFF || code == 0x00AD ||
                        code == 0x061C || (code >= 0xE0000 && code <= 0xE0FFF);
    // U+FEFF passes only as the very first character, where it is the byte order mark that
    // `request.bom` may ask for.
    check(!hidden || (code == 0xFEFF && i == 0), "nothing invisible or turning the text around");
    characters.push_back(code);
    i += length;
  }
  return characters;
}

}  // namespace fuzz
