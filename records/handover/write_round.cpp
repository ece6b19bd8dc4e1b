// SPDX-License-Identifier: MIT
#include <string>

#include "records/handover/handover.h"

namespace records::handover {

namespace {

// Every byte below 0x20, DEL and '%' as %XX; the rest as it is.
std::string encoded(std::string_view text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F || c == '%') {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0xF];
    } else {
      out += c;
    }
  }
  return out;
}

// Hundredths at most, without trailing zeros: "2.4", "3". Integers only:
// the C++ runtime's floating-point formatting would bring 100 kB of tables
// into every copy of the drill, and rounding functions libm.
std::string seconds_text(double seconds) {
  const auto hundredths = static_cast<long long>(seconds * 100.0 + 0.5);  // never negative
  std::string text = std::to_string(hundredths / 100);
  if (const long long cents = hundredths % 100; cents != 0) {
    text += '.';
    text += static_cast<char>('0' + cents / 10);
    if (cents % 10 != 0) text += static_cast<char>('0' + cents % 10);
  }
  return text;
}

char flag(bool value) { return value ? '1' : '0'; }

std::string problem_line(const Problem& problem) {
  return "problem " + problem.text + ' ' + flag(problem.first_attempt_right) + ' ' +
         std::to_string(problem.wrong_answers) + ' ' + flag(problem.skipped) + ' ' + flag(problem.answered) +
         ' ' + (problem.seconds ? seconds_text(*problem.seconds) : "-") + '\n';
}

}  // namespace

std::string write_round(const Round& round) {
  std::string out = "mokisaru-round " + std::to_string(kVersion) + '\n';
  out += "started " + round.started + '\n';
  if (round.name) out += "name " + encoded(*round.name) + '\n';
  out += "set " + encoded(round.set) + '\n';
  out += std::string("finished ") + flag(round.finished) + '\n';
  if (round.finished) {
    out += "seconds " + std::to_string(round.seconds) + '\n';
    out += "score " + std::to_string(round.score) + '\n';
  }
  for (const Problem& problem : round.problems) out += problem_line(problem);
  out += "end\n";
  return out;
}

}  // namespace records::handover
