// SPDX-License-Identifier: MIT
#pragma once
// Keeping the record of every round: what the drill hands over when a round
// ends is held until the moment after the frame that shows it has gone out,
// then written in a bounded time. A round that could not be written is kept
// and tried again at the next round's end and at exit, where a longer wait
// costs the child nothing.

#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "core/round_record.h"
#include "records/module.h"
#include "records/writer/failure.h"

namespace records {

// Where the records go.
struct Place {
  std::string path;         // empty when there is no home folder to hold them
  bool own_folder = false;  // the default place: its folders are made for the user alone
};

// $XDG_DATA_HOME/mokisaru/records.sqlite, ~/.local/share when that is not
// set.
Place default_place();

// The longest a round's end may hold input up.
inline constexpr double kInputWaitBound = 0.050;

class RecordKeeper final : public drill::RoundObserver {
 public:
  // The module's functions, or nothing with the failure said.
  using Loader = std::function<const Module*(Failure&)>;

  // `pupil`: the name given (UTF-8); the login name when there is none.
  RecordKeeper(Place place, std::optional<std::string> pupil, Loader load);
  ~RecordKeeper() override;

  void round_started() override;
  void round_ended(const drill::RoundRecord& round) override;

  // Once a round has ended: writes it, and any before it that could not be
  // written, holding the caller up no longer than kInputWaitBound; a file
  // busy for longer keeps them for the next round's end.
  void save_during_play();
  // At exit: a last try, waiting longer, and the file closed. The line for
  // the standard error when rounds could not be written.
  std::optional<std::string> finish();

 private:
  void save(double lock_wait);
  bool open_store();
  void fail(const Failure& failure);

  Place place_;
  std::optional<std::string> pupil_;
  Loader load_;
  std::time_t started_ = 0;
  std::vector<EndedRound> unsaved_;
  bool round_ended_ = false;  // since the last try
  std::unique_ptr<Store> store_;
  std::string failure_;  // why the last try failed
};

}  // namespace records
