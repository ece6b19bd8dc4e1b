// SPDX-License-Identifier: MIT
#pragma once
// The records file written to: rounds added in one transaction each time,
// in WAL mode so that many copies of the program write to one file at once
// and a reader never stops them.

#include <memory>
#include <optional>
#include <string>

#include "records/report/database.h"
#include "records/module.h"
#include "records/round.h"

namespace records {

class SqliteStore final : public Store {
 public:
  // `pupil`: the name the rounds handed over are kept under; the login
  // name, looked up at the first save, when there is none.
  SqliteStore(std::string path, bool own_folder, std::optional<std::string> pupil = std::nullopt);
  // A last, passive checkpoint, synced: the WAL's pages go into the file
  // where no one else is in the way (and all of them if this is the last
  // connection, as SQLite closes it).
  ~SqliteStore() override;

  SaveResult save(const std::vector<EndedRound>& rounds, double lock_wait) override;
  // The same for rounds already in the form the file keeps.
  SaveResult add(const std::vector<Round>& rounds, double lock_wait);

 private:
  // Opened at the first save: the folder and the file made if need be, and
  // the file checked to be ours (or empty) before anything is written.
  Database& connection(double deadline);
  void insert(Database& db, const Round& round);

  std::string path_;
  bool own_folder_;
  std::optional<std::string> pupil_;
  std::unique_ptr<Database> db_;
};

}  // namespace records
