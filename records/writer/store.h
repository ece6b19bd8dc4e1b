// SPDX-License-Identifier: MIT
#pragma once
// The records file written to: rounds added in one transaction each time,
// in SQLite's rollback-journal mode, so that whenever no write is running
// the file alone holds every round (a copy of it is a whole backup, and a
// reader needs to write nothing beside it).

#include <sys/types.h>

#include <memory>
#include <optional>
#include <string>

#include "records/report/database.h"
#include "records/writer/round.h"

namespace records {

// How a missing file is made.
struct NewFile {
  bool make_folders = false;  // every missing folder on the way, mode 0700
  mode_t mode = 0600;
  bool follow_links = true;  // false: a symbolic link is never the file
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

class SqliteStore {
 public:
  SqliteStore(std::string path, NewFile new_file);
  // Adds the rounds in one transaction, waiting at most `lock_wait` seconds
  // for the file in all.
  SaveResult add(const std::vector<Round>& rounds, double lock_wait);

 private:
  // Opened at the first save: the folder and the file made if need be, and
  // the file checked to be ours (or empty), first from its header alone,
  // before anything is written.
  Database& connection(double deadline);
  void insert(Database& db, const Round& round);

  std::string path_;
  NewFile new_file_;
  std::unique_ptr<Database> db_;
};

}  // namespace records
