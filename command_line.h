// SPDX-License-Identifier: MIT
#pragma once
// The command line and the environment: --help and --version are answered,
// and --report printed, on the standard streams without touching the
// terminal; otherwise they say how the drill is to run.

#include <optional>
#include <string>
#include <variant>

#include "records/keeper.h"

namespace drill {

struct Options {
  // Where the records go, or nothing for --no-records.
  std::optional<records::Place> records;
  std::optional<std::string> name;   // --name, UTF-8
  bool keys = false;                 // --keys or MOKISARU_KEYS=1: the digit keys answer on the tiles
  bool contrast = false;             // --contrast or MOKISARU_CONTRAST=1: raised colours, progress marks
  bool report = false;               // --report
  bool csv = false;                  // --csv, with --report
  std::optional<std::string> since;  // --since, YYYY-MM-DD, with --report
};

// The options, or the exit status once the command line has been answered:
// 0 for --help and --version, 1 when their text cannot be written, 2 for a
// usage error, told in one line on standard error that names the argument.
std::variant<Options, int> read_command_line(int argc, char* argv[]);

// --report: the table or the CSV on standard output; the exit status.
int print_report(const Options& options);

}  // namespace drill
