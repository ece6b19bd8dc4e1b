// SPDX-License-Identifier: MIT
#pragma once
// mokisaru-records run as the drill runs it: the rounds on its standard
// input, a status pipe as descriptor 3, and a round written in the
// hand-over form.

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <vector>

namespace records::testing {

struct WriterRun {
  int status = -1;                 // the exit status
  std::vector<std::string> lines;  // on descriptor 3
  std::string error;               // the standard error
};

inline std::string read_to_end(int fd) {
  std::string text;
  char buffer[4096];
  for (ssize_t n; (n = read(fd, buffer, sizeof buffer)) > 0;)
    text.append(buffer, static_cast<std::size_t>(n));
  close(fd);
  return text;
}

inline std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  for (std::size_t at = 0; at < text.size();) {
    const std::size_t end = text.find('\n', at);
    lines.push_back(text.substr(at, end - at));
    at = end == std::string::npos ? text.size() : end + 1;
  }
  return lines;
}

// mokisaru-records with `arguments`, `input` on its standard input; what
// it writes to its standard output is taken as its standard error's.
inline WriterRun run_program(const std::vector<std::string>& arguments, const std::string& input) {
  std::signal(SIGPIPE, SIG_IGN);
  int in[2], status[2], error[2];
  if (pipe(in) != 0 || pipe(status) != 0 || pipe(error) != 0) return {};
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(in[0], 0);
    dup2(error[1], 1);
    dup2(error[1], 2);
    dup2(status[1], 3);
    for (int fd = 4; fd < 64; ++fd) close(fd);
    std::vector<char*> argv{const_cast<char*>(MOKISARU_WRITER)};
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    execv(MOKISARU_WRITER, argv.data());
    _exit(127);
  }
  close(in[0]);
  close(status[1]);
  close(error[1]);
  (void)!write(in[1], input.data(), input.size());
  close(in[1]);
  WriterRun run;
  run.lines = lines_of(read_to_end(status[0]));
  run.error = read_to_end(error[0]);
  int wait_status = 0;
  waitpid(pid, &wait_status, 0);
  run.status = WIFEXITED(wait_status) ? WEXITSTATUS(wait_status) : -1;
  return run;
}

// `mokisaru-records write` with `arguments`.
inline WriterRun run_writer(std::vector<std::string> arguments, const std::string& input) {
  arguments.insert(arguments.begin(), "write");
  return run_program(arguments, input);
}

// A finished round in the hand-over form.
inline std::string round_text(int score, const std::string& name = {}) {
  return "mokisaru-round 1\nstarted 2026-12-21T10:15:03+09:00\n" +
         (name.empty() ? "" : "name " + name + "\n") +
         reinterpret_cast<const char*>(u8"set ５までのたしざん") + "\nfinished 1\nseconds 20\nscore " +
         std::to_string(score) + "\nproblem 1+1 1 0 0 1 1.5\nproblem 2+3 0 1 0 1 4.25\nend\n";
}

}  // namespace records::testing
