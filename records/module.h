// SPDX-License-Identifier: MIT
#pragma once
// What the store and the report take and give.

#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/round_record.h"

namespace records {

// A round as the drill handed it over, and when its first problem was
// shown.
struct EndedRound {
  drill::RoundRecord round;
  std::time_t started = 0;
};

struct SaveResult {
  enum class Outcome {
    Saved,
    Busy,    // another writer held the file longer than the wait
    Failed,  // anything else: the file is left as it was
  };
  Outcome outcome = Outcome::Saved;
  // Unless saved: one line in Japanese and English, Shift-JIS.
  std::string message;
};

// One records file, opened at the first save and kept open until the store
// is destroyed.
class Store {
 public:
  virtual ~Store() = default;
  // Adds the rounds in one transaction, waiting at most `lock_wait` seconds
  // for the file in all. A file that is not a records file, or one of a
  // newer schema, is never written to.
  virtual SaveResult save(const std::vector<EndedRound>& rounds, double lock_wait) = 0;
};

struct ReportRequest {
  std::string path;
  std::optional<std::string> pupil;  // UTF-8: only this pupil's rounds
  std::optional<std::string> since;  // YYYY-MM-DD: only rounds started that day or later
  bool csv = false;
};

struct Report {
  int status = 0;
  // The table: Shift-JIS lines for the standard output, in the locale's
  // encoding.
  std::vector<std::string> table;
  // For --csv: every round and problem, UTF-8, its header row first.
  std::string csv;
  // For the standard error, Shift-JIS: why the report could not be made, or
  // that there was nothing to show with --csv.
  std::string message;
};

}  // namespace records
