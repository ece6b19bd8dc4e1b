// SPDX-License-Identifier: MIT
// The program's entry: the terminal, the clock, the random generator, the
// drill's windows and the keeping of its records, once the command line has
// asked for nothing else.

#include <signal.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "command_line.h"
#include "core/program.h"
#include "core/round.h"
#include "records/keeper/keeper.h"
#include "records/keeper/writer_place.h"
#include "screens/screens.h"
#include "text/encoding.h"
#include "toolkit/terminal/terminal.h"

namespace {

// Plain stdio rather than iostreams: their start-up work would weigh on
// every launch for the sake of one message at the end.
void print_line(const std::string& sjis) { std::fputs((tk::to_locale_text(sjis) + '\n').c_str(), stderr); }

void print_utf8_line(const std::string& utf8) {
  const std::string shown = encoding::printable_from_utf8(utf8, encoding::locale_encoding().c_str()) + '\n';
  std::fputs(shown.c_str(), stderr);
}

// Lets a terminate request end the process as the signal would have, now that
// the terminal has been given back.
[[noreturn]] void reraise(int signal) {
  std::signal(signal, SIG_DFL);
  sigset_t pending;
  sigemptyset(&pending);
  sigaddset(&pending, signal);
  sigprocmask(SIG_UNBLOCK, &pending, nullptr);
  // Not raise(), which glibc makes do nothing for the two signals it keeps
  // for itself.
  kill(getpid(), signal);
  std::_Exit(128 + signal);
}

}  // namespace

int main(int argc, char* argv[]) {
  // An exception that nothing catches ends the program through abort(),
  // whose signal gives the terminal back, and without the runtime's wordy
  // message, which no one could read on the raw screen.
  std::set_terminate(std::abort);
  const std::variant<drill::Options, int> command_line = drill::read_command_line(argc, argv);
  if (const int* status = std::get_if<int>(&command_line)) return *status;
  const drill::Options& options = std::get<drill::Options>(command_line);
  if (options.report) return drill::run_report(options);

  std::unique_ptr<tk::Backend> terminal;
  try {
    terminal =
        tk::open_terminal(options.contrast ? tk::term::Contrast::Raised : tk::term::Contrast::AsDesigned);
  } catch (const tk::term::TerminalUnusable& refusal) {
    print_line(refusal.japanese());
    print_line(refusal.what());
    return 255;
  } catch (const std::exception& error) {
    print_line(std::string("mokisaru: ") + error.what());
    return 255;
  }

  std::optional<records::RecordKeeper> keeper;
  if (options.keep_records) keeper.emplace(options.place, options.name, records::writer_program());

  int status = 0;
  int terminate_signal = 0;
  std::vector<std::string> failure;
  {
    tk::SystemClock clock;
    drill::StandardRandom random;
    tk::Application app(*terminal, clock);
    drill::Program program{app, random};
    if (keeper) {
      program.round_observer = &*keeper;
      app.set_idle_handler([&keeper] { keeper->hand_over(); });
    }
    program.number_keys = options.keys;
    program.progress_marks = options.contrast;
    drill::register_windows(program);
    try {
      status = drill::run_guarded(program);
    } catch (const tk::TerminateRequested& request) {
      terminate_signal = request.signal;
    }
    // However the program ends, the round in play is kept, cut short.
    drill::end_round_in_progress(program);
    if (keeper) keeper->hand_over();
    failure = std::move(program.failure_message);
  }
  terminal.reset();  // gives the terminal back

  // The writers have their rounds; what they say is waited for a moment.
  const std::vector<std::string> lost = keeper ? keeper->finish() : std::vector<std::string>{};
  if (terminate_signal == 0) {
    for (const std::string& line : failure) print_line(line);
  }
  for (const std::string& line : lost) print_utf8_line(line);
  if (terminate_signal != 0) reraise(terminate_signal);
  return status;
}
