// SPDX-License-Identifier: MIT
#pragma once
// Keeping the record of every round: what the drill hands over when a round
// ends is handed on to a writer process of its own at the toolkit's next
// idle moment, once the frame that shows it has gone out. The drill never
// waits for a writer but at exit, and then for a bounded time.

#include <ctime>
#include <optional>
#include <string>
#include <vector>

#include "core/round_record.h"
#include "records/keeper/place.h"
#include "records/keeper/writers.h"

namespace records {

// The longest the exit waits for the writers to say how they did: the
// program is gone within a second of おわり, giving the terminal back
// included.
inline constexpr double kExitWait = 0.9;

class RecordKeeper final : public drill::RoundObserver {
 public:
  // `place`: nothing when the user's own file was asked for with no home to
  // hold it. `name`: the display name given (UTF-8). `writer`: the writer
  // program's path.
  RecordKeeper(std::optional<Place> place, std::optional<std::string> name, std::string writer);

  void round_started() override;
  void round_ended(const drill::RoundRecord& round) override;

  // The idle moment: the rounds ended since are handed over, and what the
  // writers that ended said is taken.
  void hand_over();
  // At exit, once the round in progress was handed over: hands over what is
  // left and waits up to `seconds` for the writers. The lines for the
  // standard error, UTF-8 and printable, one a failure.
  std::vector<std::string> finish(double seconds = kExitWait);

 private:
  std::optional<std::string> name_;
  std::optional<Writers> writers_;  // none with no place
  std::time_t started_ = 0;
  std::vector<std::string> ended_;  // in the hand-over form, not yet handed over
};

}  // namespace records
