// SPDX-License-Identifier: MIT
#include "web/server/spawn.h"

#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <unistd.h>

namespace web {

namespace {

// The arguments as execve takes them, made before the fork: the child may
// only call what is safe between fork and exec.
struct CStrings {
  explicit CStrings(const std::vector<std::string>& strings) {
    for (const std::string& s : strings) pointers.push_back(const_cast<char*>(s.c_str()));
    pointers.push_back(nullptr);
  }
  std::vector<char*> pointers;
};

[[noreturn]] void exec_child(char* const argv[], char* const envp[]) {
  sigset_t none;
  sigemptyset(&none);
  sigprocmask(SIG_SETMASK, &none, nullptr);
  struct sigaction default_action {};
  default_action.sa_handler = SIG_DFL;
  for (int sig = 1; sig < NSIG; ++sig) sigaction(sig, &default_action, nullptr);
  close_range(3, ~0U, 0);
  execve(argv[0], argv, envp);
  _exit(127);
}

void set_nonblocking(int fd) {
  fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
  fcntl(fd, F_SETFD, FD_CLOEXEC);
}

}  // namespace

std::optional<Spawned> spawn_in_pty(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                                    unsigned short rows, unsigned short columns) {
  const CStrings args(argv), environment(env);
  winsize size{};
  size.ws_row = rows;
  size.ws_col = columns;
  int master = -1;
  const pid_t pid = forkpty(&master, nullptr, nullptr, &size);
  if (pid < 0) return std::nullopt;
  if (pid == 0) exec_child(args.pointers.data(), environment.pointers.data());
  set_nonblocking(master);
  return Spawned{pid, master};
}

std::optional<Spawned> spawn_with_output(const std::vector<std::string>& argv,
                                         const std::vector<std::string>& env) {
  const CStrings args(argv), environment(env);
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
  const pid_t pid = fork();
  if (pid < 0) {
    close(out[0]);
    close(out[1]);
    return std::nullopt;
  }
  if (pid == 0) {
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(out[1], STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    exec_child(args.pointers.data(), environment.pointers.data());
  }
  close(out[1]);
  set_nonblocking(out[0]);
  return Spawned{pid, out[0]};
}

}  // namespace web
