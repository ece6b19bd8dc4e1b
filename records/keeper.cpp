// SPDX-License-Identifier: MIT
#include "records/keeper.h"

#include <time.h>

#include <cstdlib>
#include <utility>

#include "records/writer/monotonic.h"

namespace records {

namespace {

// Of the bound, what is kept for the write itself once the lock is taken,
// and for a machine busy with other work.
constexpr double kWriteAllowance = 0.025;
// At exit the terminal is back: a writer that holds the file is waited for.
constexpr double kExitLockWait = 5.0;

}  // namespace

Place default_place() {
  // As the XDG base directories have it: a relative path does not count.
  const char* data_home = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  std::string folder;
  if (data_home && data_home[0] == '/') {
    folder = data_home;
  } else if (home && home[0] != '\0') {
    folder = std::string(home) + "/.local/share";
  } else {
    return {"", true};
  }
  return {folder + "/mokisaru/records.sqlite", true};
}

RecordKeeper::RecordKeeper(Place place, std::optional<std::string> pupil, Loader load)
    : place_(std::move(place)), pupil_(std::move(pupil)), load_(std::move(load)) {}

RecordKeeper::~RecordKeeper() = default;

void RecordKeeper::round_started() {
  // clock_gettime, as the terminal already calls it: time() would page in
  // more of libc for one call.
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  started_ = now.tv_sec;
}

void RecordKeeper::round_ended(const drill::RoundRecord& round) {
  unsaved_.push_back({round, started_});
  round_ended_ = true;
}

void RecordKeeper::save_during_play() {
  if (!std::exchange(round_ended_, false)) return;
  const double begun = monotonic_seconds();
  if (!open_store()) return;
  save(kInputWaitBound - kWriteAllowance - (monotonic_seconds() - begun));
}

std::optional<std::string> RecordKeeper::finish() {
  if (!unsaved_.empty() && open_store()) save(kExitLockWait);
  store_.reset();
  if (unsaved_.empty()) return std::nullopt;
  return failure_;
}

bool RecordKeeper::open_store() {
  if (store_) return true;
  if (place_.path.empty()) {
    fail({"記録の置き場所がありません", "HOME is not set"});
    return false;
  }
  Failure failure;
  const Module* module = load_(failure);
  if (module) store_ = module->open_store(place_.path, place_.own_folder, pupil_);
  if (!store_) fail(module ? Failure{"メモリが不足です", "out of memory"} : failure);
  return store_ != nullptr;
}

void RecordKeeper::save(double lock_wait) {
  const SaveResult result = store_->save(unsaved_, lock_wait);
  if (result.outcome == SaveResult::Outcome::Saved) {
    unsaved_.clear();
  } else {
    failure_ = result.message;
  }
}

void RecordKeeper::fail(const Failure& failure) {
  failure_ = failure_line(Failed::Keeping, failure, place_.path);
}

}  // namespace records
