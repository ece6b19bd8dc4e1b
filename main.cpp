// The program's entry: the terminal, the clock, the random generator and the
// drill's windows, once the command line has asked for nothing else.

#include <signal.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "command_line.h"
#include "core/program.h"
#include "screens/screens.h"
#include "toolkit/terminal/terminal.h"

namespace {

// Plain stdio rather than iostreams: their start-up work would weigh on
// every launch for the sake of one message at the end.
void print_line(const std::string& sjis) { std::fputs((tk::to_locale_text(sjis) + '\n').c_str(), stderr); }

// Lets a terminate request end the process as the signal would have, now that
// the terminal has been given back.
[[noreturn]] void reraise(int signal) {
  std::signal(signal, SIG_DFL);
  sigset_t pending;
  sigemptyset(&pending);
  sigaddset(&pending, signal);
  sigprocmask(SIG_UNBLOCK, &pending, nullptr);
  std::raise(signal);
  std::_Exit(128 + signal);
}

}  // namespace

int main(int argc, char* argv[]) {
  // An exception that nothing catches ends the program through abort(),
  // whose signal gives the terminal back, and without the runtime's wordy
  // message, which no one could read on the raw screen.
  std::set_terminate(std::abort);
  if (const std::optional<int> status = drill::answer_command_line(argc, argv)) return *status;
  std::unique_ptr<tk::Backend> terminal;
  try {
    terminal = tk::open_terminal();
  } catch (const tk::term::TerminalUnusable& refusal) {
    print_line(refusal.japanese());
    print_line(refusal.what());
    return 255;
  } catch (const std::exception& error) {
    print_line(std::string("mokisaru: ") + error.what());
    return 255;
  }

  int status = 0;
  int terminate_signal = 0;
  std::vector<std::string> failure;
  {
    tk::SystemClock clock;
    drill::StandardRandom random;
    tk::Application app(*terminal, clock);
    drill::Program program{app, random};
    drill::register_windows(program);
    try {
      status = drill::run_guarded(program);
    } catch (const tk::TerminateRequested& request) {
      terminate_signal = request.signal;
    }
    failure = std::move(program.failure_message);
  }
  terminal.reset();  // gives the terminal back

  if (terminate_signal != 0) reraise(terminate_signal);
  for (const std::string& line : failure) print_line(line);
  return status;
}
