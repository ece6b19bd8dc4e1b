// SPDX-License-Identifier: MIT
// Arbitrary bytes on the writer's standard input, read as rounds in the
// hand-over form: a round read is within every bound, its texts have the
// one spelling the form allows, and reading stops at the first broken one.

#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "records/handover/handover.h"

namespace {

using fuzz::check;
using records::handover::Round;

// Empty text is refused as well as overlong text, so a round without a name has no name at all,
// never an empty one.
void check_text(const std::string& text) {
  check(!text.empty() && text.size() <= records::handover::kMaxTextBytes, "a text is within its bound");
}

// What the drill writes of a round read reads back as the same round: the
// two sides of the form agree.
void check_written_again(const Round& round) {
  const std::string written = records::handover::write_round(round);
  const auto again = records::handover::read_round(written);
  // Consuming the whole spelling shows that the writer adds nothing the reader would leave behind.
  check(again && again->consumed == written.size(), "the drill's spelling of a round read is read whole");
  const Round& back = again->round;
  // Compares the number of problems too, and a failed check aborts, so the loop below can index
  // both lists with one counter.
  check(back.started == round.started && back.name == round.name && back.set == round.set &&
            back.finished == round.finished && back.seconds == round.seconds && back.score == round.score &&
            back.problems.size() == round.problems.size(),
        "the round written again reads the same");
  for (std::size_t i = 0; i < round.problems.size(); ++i) {
    const auto &a = round.problems[i], &b = back.problems[i];
    // Both sides must agree on having seconds before either is dereferenced. Rounding to a
    // hundredth moves a value by up to 0.005, as from 12.345 to 12.35; the limit of 0.006 leaves
    // room for floating-point error.
    check(a.text == b.text && a.first_attempt_right == b.first_attempt_right &&
              a.wrong_answers == b.wrong_answers && a.skipped == b.skipped && a.answered == b.answered &&
              a.seconds.has_value() == b.seconds.has_value() &&
              (!a.seconds || (*a.seconds - *b.seconds < 0.006 && *b.seconds - *a.seconds < 0.006)),
          "each problem written again reads the same, its seconds to the hundredth");
  }
}

void check_round(const Round& round) {
  check(!round.problems.empty() && round.problems.size() <= records::handover::kMaxProblems,
        "one to ten problems");
  check(round.score >= 0 && round.score <= 100 && round.seconds >= 0 && round.seconds <= 86400,
        "the results are in range");
  // Zeros are required here, so a reader of the round must look at finished to tell a score of 0
  // from no score.
  check(round.finished || (round.score == 0 && round.seconds == 0), "an unfinished round has no results");
  if (round.name) check_text(*round.name);
  check_text(round.set);
  for (const auto& problem : round.problems) {
    // Tests the characters only, not their order or how many signs there are.
    check(problem.text.find_first_not_of("0123456789+-") == std::string::npos,
          "a problem is digits and signs");
    // Works both ways: an answered problem without seconds fails too.
    check(problem.answered == problem.seconds.has_value(), "only an answered problem has seconds");
    // Written as what must hold, so a NaN, which fails every comparison, is refused as well.
    check(!problem.seconds || (*problem.seconds >= 0 && *problem.seconds <= 86400), "seconds are in range");
    check(problem.wrong_answers >= 0 && problem.wrong_answers <= 99, "wrong answers are in range");
  }
}

}  // namespace

// Reads round after round from the front of the input until read_round returns nothing. Each pass
// takes at least one byte, so the loop ends.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  while (const auto read = records::handover::read_round(rest)) {
    // Must come before the slicing below: it keeps the prefix within the input and not empty,
    // which back() needs.
    check(read->consumed > 0 && read->consumed <= rest.size() &&
              read->consumed <= records::handover::kMaxRoundBytes,
          "a round takes some of the input, within the bound");
    const std::string_view taken = rest.substr(0, read->consumed);
    check(taken.back() == '\n' && taken.ends_with("\nend\n"), "a round ends with its end line");
    check_round(read->round);
    check_written_again(read->round);
    // Read once more with nothing behind it, the round must take the same number of bytes, so its
    // end cannot depend on what follows.
    const auto again = records::handover::read_round(taken);
    check(again && again->consumed == taken.size(), "a round reads the same without what follows it");
    rest.remove_prefix(read->consumed);
  }
  return 0;
}
