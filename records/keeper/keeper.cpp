// SPDX-License-Identifier: MIT
#include "records/keeper/keeper.h"

#include <time.h>

#include <utility>

#include "records/handover/handover.h"
#include "records/keeper/handed_round.h"

namespace records {

// Each round is turned into the writer's text form as soon as it ends, queued in ended_, and given
// to a writer at the next hand_over(). round_started() has to run first, because the start time it
// notes goes into that text. With no place there are no writers, and finish() returns one fixed
// line instead.
RecordKeeper::RecordKeeper(std::optional<Place> place, std::optional<std::string> name, std::string writer)
    : name_(std::move(name)) {
  if (place) writers_.emplace(std::move(writer), place->writer_arguments());
}

void RecordKeeper::round_started() {
  // clock_gettime, as the terminal already calls it: time() would page in
  // more of libc for one call.
  timespec now{};
  clock_gettime(CLOCK_REALTIME, &now);
  started_ = now.tv_sec;
}

void RecordKeeper::round_ended(const drill::RoundRecord& round) {
  ended_.push_back(handover::write_round(handed_round(round, started_, name_)));
}

void RecordKeeper::hand_over() {
  if (!writers_) return;
  // The queue is emptied first, so a round is handed over once even if its writer fails to start.
  for (const std::string& round : std::exchange(ended_, {})) writers_->hand_over(round);
  writers_->collect();
}

std::vector<std::string> RecordKeeper::finish(double seconds) {
  if (!writers_) {
    return {
        reinterpret_cast<const char*>(u8"記録を残せませんでした / the rounds were not recorded: no absolute "
                                      u8"HOME or XDG_DATA_HOME to keep them in")};
  }
  hand_over();
  writers_->wait(seconds);
  return writers_->lines();
}

}  // namespace records
