// SPDX-License-Identifier: MIT
#pragma once
// Child processes started with a fixed argument list and environment and
// nothing else of the server's: no shell, no inherited descriptor, signals
// at their defaults.

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace web {

struct Spawned {
  pid_t pid;
  int fd;  // the pty's master side, or the read end of the output's pipe
};

// In a new pty of the given size, whose slave side is the child's
// controlling terminal and standard streams.
std::optional<Spawned> spawn_in_pty(const std::vector<std::string>& argv, const std::vector<std::string>& env,
                                    unsigned short rows, unsigned short columns);

// With standard output into a pipe, standard input and error /dev/null.
std::optional<Spawned> spawn_with_output(const std::vector<std::string>& argv,
                                         const std::vector<std::string>& env);

}  // namespace web
