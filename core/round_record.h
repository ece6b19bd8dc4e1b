// SPDX-License-Identifier: MIT
#pragma once
// What a round leaves behind for whoever keeps records: the drill fills it in
// as the round is played and hands it over when the round ends. Where it
// goes is not the drill's business.

#include <optional>
#include <string>
#include <vector>

namespace drill {

struct ProblemRecord {
  std::string text;       // as the bank holds it: " 7-5"
  int wrong_answers = 0;  // given while it was on display and unanswered
  bool answered = false;  // answered right in the end
  bool skipped = false;   // `start` pressed again before it was answered
  // From its showing to its right answer, on the toolkit's clock; none
  // while unanswered.
  std::optional<double> seconds;
  bool right_first_time() const { return answered && wrong_answers == 0; }
};

struct RoundRecord {
  std::string set_caption;              // the drill window's caption, Shift-JIS
  std::vector<ProblemRecord> problems;  // in the order presented
  bool finished = false;                // it reached its results
  int elapsed_seconds = 0;              // as the results show them
  int score = 0;                        // as the results show it
};

class RoundObserver {
 public:
  virtual ~RoundObserver() = default;
  // The round's first problem is on display: its time runs from now.
  virtual void round_started() = 0;
  // The round reached its results, or was cut short with at least one
  // problem presented (left, or the program ending). Called while an input
  // event is handled: keep it short.
  virtual void round_ended(const RoundRecord& round) = 0;
};

}  // namespace drill
