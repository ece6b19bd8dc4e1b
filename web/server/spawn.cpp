// SPDX-License-Identifier: MIT
#include "web/server/spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace web {

namespace {

// The arguments as execve takes them.
struct CStrings {
  explicit CStrings(const std::vector<std::string>& strings) {
    for (const std::string& s : strings) pointers.push_back(const_cast<char*>(s.c_str()));
    pointers.push_back(nullptr);
  }
  std::vector<char*> pointers;
};

// posix_spawn's actions and attributes, freed with it.
struct SpawnSetup {
  SpawnSetup() {
    posix_spawn_file_actions_init(&actions);
    posix_spawnattr_init(&attributes);
  }
  ~SpawnSetup() {
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
  }
  SpawnSetup(const SpawnSetup&) = delete;
  SpawnSetup& operator=(const SpawnSetup&) = delete;
  posix_spawn_file_actions_t actions;
  posix_spawnattr_t attributes;
};

// Started as if by vfork (no copy of the server's memory), its signals at
// their defaults and unblocked, every descriptor past the standard three
// closed; `flags` adds to that (a session of its own).
std::optional<pid_t> spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                           SpawnSetup& setup, short flags) {
  posix_spawn_file_actions_addclosefrom_np(&setup.actions, 3);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&setup.attributes, &all);
  posix_spawnattr_setsigmask(&setup.attributes, &none);
  posix_spawnattr_setflags(&setup.attributes, flags | POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
  const CStrings args(argv), environment(env);
  pid_t pid = -1;
  if (posix_spawn(&pid, args.pointers[0], &setup.actions, &setup.attributes, args.pointers.data(),
                  environment.pointers.data()) != 0)
    return std::nullopt;
  return pid;
}

}  // namespace

std::optional<Spawned> spawn_in_pty(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                                    unsigned short rows, unsigned short columns) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
  if (master < 0) return std::nullopt;
  char slave[64];
  winsize size{};
  size.ws_row = rows;
  size.ws_col = columns;
  if (grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, slave, sizeof slave) != 0 ||
      ioctl(master, TIOCSWINSZ, &size) != 0) {
    close(master);
    return std::nullopt;
  }
  SpawnSetup setup;
  // Opened by the leader of a new session, the pty becomes its controlling
  // terminal, as a login's does.
  posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, slave, O_RDWR, 0);
  posix_spawn_file_actions_adddup2(&setup.actions, STDIN_FILENO, STDOUT_FILENO);
  posix_spawn_file_actions_adddup2(&setup.actions, STDIN_FILENO, STDERR_FILENO);
  const auto pid = spawn(argv, env, setup, POSIX_SPAWN_SETSID);
  if (!pid) {
    close(master);
    return std::nullopt;
  }
  return Spawned{*pid, master};
}

std::optional<Spawned> spawn_with_output(const std::vector<std::string>& argv,
                                         const std::vector<std::string>& env) {
  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) return std::nullopt;
  SpawnSetup setup;
  posix_spawn_file_actions_addopen(&setup.actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_adddup2(&setup.actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addopen(&setup.actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  const auto pid = spawn(argv, env, setup, 0);
  close(out[1]);
  if (!pid) {
    close(out[0]);
    return std::nullopt;
  }
  fcntl(out[0], F_SETFL, fcntl(out[0], F_GETFL) | O_NONBLOCK);
  return Spawned{*pid, out[0]};
}

}  // namespace web
