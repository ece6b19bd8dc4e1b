// SPDX-License-Identifier: MIT
#pragma once
// Signals, while the program owns the terminal. Every signal whose default
// would end the process, stop it or leave the screen wrong is caught:
// - a fault (a crash) gives the terminal back at once with a fixed reset,
//   then goes on to kill as it would have;
// - every other one is routed to the event loop through a pipe (the two
//   that glibc keeps for itself through a signalfd), so the program gives
//   the terminal back in good order before it ends, stops or repaints.

#include <termios.h>

#include <array>
#include <csignal>
#include <string_view>
#include <vector>

namespace tk::term {

// What a routed signal asks of the program.
struct SignalsCaught {
  bool resized = false;    // SIGWINCH
  bool stop = false;       // SIGTSTP: give the terminal back and stop
  bool continued = false;  // SIGCONT: take the terminal again and repaint
  int breaks = 0;          // SIGINT
  int terminate = 0;       // the first signal that ends the program, or 0
  bool ends() const { return breaks > 0 || terminate != 0; }
  bool any() const { return resized || stop || continued || ends(); }
};

class SignalRouting {
 public:
  SignalRouting();
  ~SignalRouting();
  SignalRouting(const SignalRouting&) = delete;
  SignalRouting& operator=(const SignalRouting&) = delete;

  // Readable when a routed signal has come.
  int fd() const { return watched_; }
  // Folds the signals that came since the last call into `caught`.
  void take(SignalsCaught& caught);

  // What a fault writes to `tty_fd` before the process dies, all of it,
  // and the modes it sets there; empty bytes and no modes: nothing. Bytes
  // that matter less come last: a terminal that stops taking them loses
  // those.
  static void set_fault_reset(int tty_fd, std::string_view bytes, const termios* modes);

  // Stops the process group as the terminal's suspend character would
  // have; returns once the process is continued.
  void stop_process();

 private:
  void watch_reserved();

  int pipe_[2] = {-1, -1};
  int reserved_ = -1;          // a signalfd for the signals glibc keeps for itself
  int watched_ = -1;           // an epoll of the pipe and that
  sigset_t unblock_at_end_{};  // those of them the mask found did not block
  std::vector<int> routed_;
  std::vector<struct sigaction> old_routed_;
  std::vector<struct sigaction> old_faults_;
};

}  // namespace tk::term
