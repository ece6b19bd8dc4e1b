// SPDX-License-Identifier: MIT
#include "toolkit/terminal/signals.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/signalfd.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <stdexcept>
#include <string>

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

// The kernel's first real-time signals, 32 and 33, which glibc keeps for
// itself (thread cancellation, set*id across threads: this program uses
// neither) and for which it refuses a handler, a mask or sigaddset. Sent
// from outside, their default would kill the program with the terminal
// still raw: they are blocked with the kernel's own call, which glibc does
// not filter, and read from a signalfd instead.
constexpr int kFirstReserved = 32;
constexpr int kReservedCount = 2;

// The kernel's mask is an array of words, signal n at bit n - 1.
using MaskWord = unsigned long;
constexpr std::size_t kMaskWords = _NSIG / 8 / sizeof(MaskWord);
constexpr std::size_t kWordBits = 8 * sizeof(MaskWord);

MaskWord* words(sigset_t& set) { return reinterpret_cast<MaskWord*>(&set); }

sigset_t reserved_signals() {
  sigset_t set;
  sigemptyset(&set);
  for (int sig = kFirstReserved; sig < kFirstReserved + kReservedCount; ++sig)
    words(set)[(sig - 1) / kWordBits] |= MaskWord{1} << ((sig - 1) % kWordBits);
  return set;
}

// Those of `set` that `mask` does not hold.
sigset_t all_but(sigset_t set, sigset_t mask) {
  for (std::size_t i = 0; i < kMaskWords; ++i) words(set)[i] &= ~words(mask)[i];
  return set;
}

// The kernel's sigprocmask, which takes its own size of mask.
void kernel_mask(int how, const sigset_t& set, sigset_t* old) {
  syscall(SYS_rt_sigprocmask, how, &set, old, _NSIG / 8);
}

// How long a fault waits for a terminal that takes nothing of its reset.
constexpr int kFaultStallMs = 200;

// The handlers' whole world: plain values a handler may touch, and the
// reset's bytes, kept whole however long, made before a handler may read
// them.
volatile int g_pipe_write = -1;
volatile int g_tty_fd = -1;
std::string g_reset;
const char* volatile g_reset_bytes = nullptr;
volatile std::size_t g_reset_size = 0;
termios g_modes;
volatile bool g_have_modes = false;

void on_routed_signal(int sig) {
  const int saved_errno = errno;
  const auto byte = static_cast<unsigned char>(sig);
  [[maybe_unused]] ssize_t n = write(g_pipe_write, &byte, 1);
  errno = saved_errno;
}

// All of the reset, in as many writes as the terminal takes, waiting a
// moment whenever it is full; what a terminal that takes nothing does not
// get is lost, the reset's end first.
void write_reset(int fd) {
  const char* bytes = g_reset_bytes;
  std::size_t left = g_reset_size;
  while (left > 0) {
    const ssize_t n = write(fd, bytes, left);
    if (n > 0) {
      bytes += n;
      left -= static_cast<std::size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    pollfd writable{fd, POLLOUT, 0};
    if (n < 0 && errno == EAGAIN && poll(&writable, 1, kFaultStallMs) > 0) continue;
    return;
  }
}

void on_fault(int sig) {
  if (g_tty_fd >= 0) {
    write_reset(g_tty_fd);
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
  watch_reserved();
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
  close(watched_);
  close(reserved_);
  close(pipe_[0]);
  close(pipe_[1]);
  // Unblocked again as they were: one of them still pending now ends the
  // program, the terminal given back.
  kernel_mask(SIG_UNBLOCK, unblock_at_end_, nullptr);
}

// One descriptor, readable when the pipe or the signalfd is.
void SignalRouting::watch_reserved() {
  const sigset_t reserved = reserved_signals();
  sigset_t found;
  sigemptyset(&found);
  kernel_mask(SIG_BLOCK, reserved, &found);
  unblock_at_end_ = all_but(reserved, found);
  reserved_ = signalfd(-1, &reserved, SFD_NONBLOCK | SFD_CLOEXEC);
  watched_ = epoll_create1(EPOLL_CLOEXEC);
  if (reserved_ < 0 || watched_ < 0) throw std::runtime_error("no signalfd for signals");
  for (const int fd : {pipe_[0], reserved_}) {
    epoll_event readable{};
    readable.events = EPOLLIN;
    readable.data.fd = fd;
    epoll_ctl(watched_, EPOLL_CTL_ADD, fd, &readable);
  }
}

void SignalRouting::take(SignalsCaught& caught) {
  signalfd_siginfo info{};
  while (read(reserved_, &info, sizeof info) == sizeof info) {
    if (caught.terminate == 0) caught.terminate = static_cast<int>(info.ssi_signo);
  }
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
}

void SignalRouting::set_fault_reset(int tty_fd, std::string_view bytes, const termios* modes) {
  // Nothing is written while the reset is half made.
  g_tty_fd = -1;
  g_have_modes = false;
  std::atomic_signal_fence(std::memory_order_seq_cst);
  g_reset.assign(bytes);
  g_reset_bytes = g_reset.data();
  g_reset_size = g_reset.size();
  if (modes != nullptr) {
    g_modes = *modes;
    g_have_modes = true;
  }
  std::atomic_signal_fence(std::memory_order_seq_cst);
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
  // The whole process group, as the terminal stops it: a parent in the
  // group (make, sh -c) that went on running would keep the shell waiting.
  kill(0, SIGTSTP);
  sigaction(SIGTSTP, &ours, nullptr);
}

}  // namespace tk::term
