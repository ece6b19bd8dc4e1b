// SPDX-License-Identifier: MIT
#pragma once
// What the program and the records module share. The code that links SQLite
// is a module of its own, loaded only when a round has ended or the report
// is asked for, so that a start loads no database library. Both sides are
// built together; the entry point checks that they were.

#include <cstdio>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/round_record.h"
#include "records/report/report.h"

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

struct Module {
  // `own_folder`: the file is in the program's own folder, which is made
  // (mode 0700) if it is missing. `pupil`: the name given (UTF-8); the
  // login name when there is none.
  std::unique_ptr<Store> (*open_store)(const std::string& path, bool own_folder,
                                       const std::optional<std::string>& pupil);
  // The report or the CSV on `out`, messages on `err`; the exit status.
  int (*report)(const ReportRequest& request, std::FILE* out, std::FILE* err);
};

inline constexpr int kModuleInterface = 2;
inline constexpr char kModuleFile[] = "mokisaru-records.so";
inline constexpr char kModuleEntry[] = "mokisaru_records_module";

}  // namespace records

// The module's only export: its functions, or nullptr when `interface` is
// not the one it was built with.
extern "C" const records::Module* mokisaru_records_module(int interface);
