// SPDX-License-Identifier: MIT
#include "toolkit/terminal/signals.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <stdexcept>

namespace tk::term {

namespace {

// Faults: the program's own state may be broken, so no more of it runs.
constexpr std::array kFaults = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};

// The rest that end the process by default, and those that stop it,
// continue it or change the window.
std::vector<int> routed_signals() {
  std::vector<int> signals = {SIGHUP,  SIGINT,  SIGQUIT,   SIGUSR1,  SIGUSR2, SIGPIPE,
                              SIGALRM, SIGTERM, SIGSTKFLT, SIGXCPU,  SIGXFSZ, SIGVTALRM,
                              SIGPROF, SIGIO,   SIGPWR,    SIGWINCH, SIGTSTP, SIGCONT};
  for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) signals.push_back(sig);
  return signals;
}

// The handlers' whole world: plain values a handler may touch.
volatile int g_pipe_write = -1;
volatile int g_tty_fd = -1;
char g_reset[1024];
volatile std::size_t g_reset_size = 0;
termios g_modes;
volatile bool g_have_modes = false;

void on_routed_signal(int sig) {
  const int saved_errno = errno;
  const auto byte = static_cast<unsigned char>(sig);
  [[maybe_unused]] ssize_t n = write(g_pipe_write, &byte, 1);
  errno = saved_errno;
}

void on_fault(int sig) {
  if (g_tty_fd >= 0) {
    [[maybe_unused]] ssize_t n = write(g_tty_fd, g_reset, g_reset_size);
    if (g_have_modes) tcsetattr(g_tty_fd, TCSANOW, &g_modes);
  }
  // The handler was reset to the default action on entry: the signal goes
  // on as soon as this returns.
  raise(sig);
}

struct sigaction handler(void (*function)(int), int flags) {
  struct sigaction action {};
  action.sa_handler = function;
  sigemptyset(&action.sa_mask);
  action.sa_flags = flags;
  return action;
}

}  // namespace

SignalRouting::SignalRouting() : routed_(routed_signals()) {
  if (pipe2(pipe_, O_NONBLOCK | O_CLOEXEC) != 0) throw std::runtime_error("no pipe for signals");
  g_pipe_write = pipe_[1];
  // Restarted: a signal interrupts nothing but the wait for input, which
  // watches the pipe.
  const struct sigaction routed = handler(on_routed_signal, SA_RESTART);
  old_routed_.resize(routed_.size());
  for (std::size_t i = 0; i < routed_.size(); ++i) sigaction(routed_[i], &routed, &old_routed_[i]);
  const struct sigaction fault = handler(on_fault, SA_RESETHAND);
  old_faults_.resize(kFaults.size());
  for (std::size_t i = 0; i < kFaults.size(); ++i) sigaction(kFaults[i], &fault, &old_faults_[i]);
}

SignalRouting::~SignalRouting() {
  for (std::size_t i = 0; i < kFaults.size(); ++i) sigaction(kFaults[i], &old_faults_[i], nullptr);
  for (std::size_t i = 0; i < routed_.size(); ++i) sigaction(routed_[i], &old_routed_[i], nullptr);
  set_fault_reset(-1, {}, nullptr);
  g_pipe_write = -1;
  close(pipe_[0]);
  close(pipe_[1]);
}

SignalsCaught SignalRouting::take() {
  SignalsCaught caught;
  unsigned char sigs[64];
  ssize_t n;
  while ((n = read(pipe_[0], sigs, sizeof sigs)) > 0) {
    for (ssize_t i = 0; i < n; ++i) {
      switch (const int sig = sigs[i]) {
        case SIGWINCH: caught.resized = true; break;
        case SIGTSTP: caught.stop = true; break;
        case SIGCONT: caught.continued = true; break;
        case SIGINT: ++caught.breaks; break;
        default:
          if (caught.terminate == 0) caught.terminate = sig;
      }
    }
  }
  return caught;
}

void SignalRouting::set_fault_reset(int tty_fd, std::string_view bytes, const termios* modes) {
  // Nothing is written while the reset is half made.
  g_tty_fd = -1;
  g_reset_size = 0;
  g_have_modes = false;
  const std::size_t size = std::min(bytes.size(), sizeof g_reset);
  if (size > 0) std::memcpy(g_reset, bytes.data(), size);
  g_reset_size = size;
  if (modes != nullptr) {
    g_modes = *modes;
    g_have_modes = true;
  }
  g_tty_fd = tty_fd;
}

void SignalRouting::stop_process() {
  struct sigaction ours {};
  const struct sigaction stop = handler(SIG_DFL, 0);
  sigaction(SIGTSTP, &stop, &ours);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(SIGTSTP);
  sigaction(SIGTSTP, &ours, nullptr);
}

}  // namespace tk::term
