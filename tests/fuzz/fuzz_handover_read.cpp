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

// The form's spelling of a text: bytes below 0x20, DEL and '%' escaped.
std::string encoded(std::string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || byte == '%') {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else {
      out += c;
    }
  }
  return out;
}

void check_text(std::string_view taken, const char* key, const std::string& text) {
  check(!text.empty() && text.size() <= records::handover::kMaxTextBytes, "a text is within its bound");
  const std::string line = "\n" + std::string(key) + " " + encoded(text) + "\n";
  check(taken.find(line) != std::string_view::npos, "a text read has one spelling, the one it came in");
}

void check_round(std::string_view taken, const Round& round) {
  check(!round.problems.empty() && round.problems.size() <= records::handover::kMaxProblems,
        "one to ten problems");
  check(round.score >= 0 && round.score <= 100 && round.seconds >= 0 && round.seconds <= 86400,
        "the results are in range");
  check(round.finished || (round.score == 0 && round.seconds == 0), "an unfinished round has no results");
  if (round.name) check_text(taken, "name", *round.name);
  check_text(taken, "set", round.set);
  for (const auto& problem : round.problems) {
    check(problem.text.find_first_not_of("0123456789+-") == std::string::npos,
          "a problem is digits and signs");
    check(problem.answered == problem.seconds.has_value(), "only an answered problem has seconds");
    check(!problem.seconds || (*problem.seconds >= 0 && *problem.seconds <= 86400), "seconds are in range");
    check(problem.wrong_answers >= 0 && problem.wrong_answers <= 99, "wrong answers are in range");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  while (const auto read = records::handover::read_round(rest)) {
    check(read->consumed > 0 && read->consumed <= rest.size() &&
              read->consumed <= records::handover::kMaxRoundBytes,
          "a round takes some of the input, within the bound");
    const std::string_view taken = rest.substr(0, read->consumed);
    check(taken.back() == '\n' && taken.ends_with("\nend\n"), "a round ends with its end line");
    check_round(taken, read->round);
    const auto again = records::handover::read_round(taken);
    check(again && again->consumed == taken.size(), "a round reads the same without what follows it");
    rest.remove_prefix(read->consumed);
  }
  return 0;
}
