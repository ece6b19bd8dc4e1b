// SPDX-License-Identifier: MIT
#pragma once
// The command line and the environment: --help and --version are answered,
// and --report printed, on the standard streams without touching the
// terminal; otherwise they say how the drill is to run.

#include <optional>
#include <string>
#include <variant>

#include "records/keeper/place.h"

namespace drill {

struct Options {
  // Whether the rounds played are kept: only when a name or a place was
  // given, and never with --no-records.
  bool keep_records = false;
  // Where the rounds are kept or the report reads them; nothing when the
  // user's own file is meant and there is no home to hold it.
  std::optional<records::Place> place;
  std::optional<std::string> name;  // --name, UTF-8
  bool keys = false;                // --keys or MOKISARU_KEYS=1: the digit keys answer on the tiles
  bool contrast = false;            // --contrast or MOKISARU_CONTRAST=1: raised colours, progress marks
  bool report = false;              // --report, and what goes only with it:
  bool csv = false, bom = false, detail = false;
  std::optional<std::string> since, until;  // YYYY-MM-DD
};

// The options, or the exit status once the command line has been answered:
// 0 for --help and --version, 1 when their text cannot be written, 2 for a
// usage error, told in one line on standard error that names the argument.
std::variant<Options, int> read_command_line(int argc, char* argv[]);

// --report: the writer program makes it in this process's place; the exit
// status when it cannot be started.
int run_report(const Options& options);

}  // namespace drill
