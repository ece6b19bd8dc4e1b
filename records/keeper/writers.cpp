// SPDX-License-Identifier: MIT
#include "records/keeper/writers.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "text/encoding.h"

extern char** environ;

namespace records {

namespace {

// The writer's standard input is 0; it reports on this one.
constexpr int kStatusFd = 3;
// What a writer may say in all: a few lines, never a flood.
constexpr std::size_t kMaxStatusBytes = 4096;

// Narrow literals are Shift-JIS; the lines are UTF-8.
std::string utf8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

std::string not_recorded(const std::string& why) {
  return utf8(u8"記録を残せませんでした / the round could not be recorded: ") + why;
}

double monotonic_now() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void close_both(int fds[2]) {
  for (int i : {0, 1}) {
    if (fds[i] >= 0) close(fds[i]);
  }
}

// A pipe, both ends closed on exec and above the descriptors the writer is
// given, so that placing them there never meets one of them.
bool make_pipe(int fds[2]) {
  int made[2];
  if (pipe2(made, O_CLOEXEC) != 0) return false;
  for (int i : {0, 1}) {
    fds[i] = fcntl(made[i], F_DUPFD_CLOEXEC, kStatusFd + 1);
    close(made[i]);
  }
  if (fds[0] >= 0 && fds[1] >= 0) return true;
  close_both(fds);
  return false;
}

// The writer, in a session of its own, its signals as a new program's, its
// input and status pipes in place and its output and errors to /dev/null:
// nothing it prints reaches the terminal, and it holds no other descriptor
// of the drill's. An errno value, or 0.
int spawn(const std::string& program, const std::vector<std::string>& where, int input, int status,
          pid_t& pid) {
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, input, STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, status, kStatusFd);
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addclosefrom_np(&actions, kStatusFd + 1);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  // A hang-up sent to the drill's process group before the writer has left
  // it would be pending in the writer: it is held blocked, and the writer,
  // in a session of its own, ignores it.
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGHUP);
  posix_spawnattr_setsigmask(&attributes, &signals);
  sigfillset(&signals);
  posix_spawnattr_setsigdefault(&attributes, &signals);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::vector<std::string> arguments = {program, "write"};
  arguments.insert(arguments.end(), where.begin(), where.end());
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  const int error = posix_spawn(&pid, program.c_str(), &actions, &attributes, argv.data(), environ);
  posix_spawnattr_destroy(&attributes);
  posix_spawn_file_actions_destroy(&actions);
  return error;
}

std::string ending(int status) {
  if (WIFSIGNALED(status)) return "the writer ended by signal " + std::to_string(WTERMSIG(status));
  return "the writer ended with status " + std::to_string(WEXITSTATUS(status));
}

}  // namespace

bool write_at_once(int fd, std::string_view bytes) {
  sigset_t pipe_signal, before;
  sigemptyset(&pipe_signal);
  sigaddset(&pipe_signal, SIGPIPE);
  pthread_sigmask(SIG_BLOCK, &pipe_signal, &before);
  const ssize_t written = write(fd, bytes.data(), bytes.size());
  const int error = errno;
  // The signal a gone reader raised is taken back, unless one was pending
  // already.
  if (written < 0 && error == EPIPE && !sigismember(&before, SIGPIPE)) {
    const timespec now{};
    sigtimedwait(&pipe_signal, nullptr, &now);
  }
  pthread_sigmask(SIG_SETMASK, &before, nullptr);
  errno = written < 0 ? error : EAGAIN;
  return written == static_cast<ssize_t>(bytes.size());
}

Writers::Writers(std::string program, std::vector<std::string> where)
    : program_(std::move(program)), where_(std::move(where)) {}

Writers::~Writers() {
  for (Writer& writer : writers_) {
    if (writer.status >= 0) close(writer.status);
  }
}

void Writers::hand_over(const std::string& round) {
  int input[2], status[2] = {-1, -1};
  if (!make_pipe(input) || !make_pipe(status)) {
    note(not_recorded(std::string("no pipe to the writer: ") + std::strerror(errno)));
    return;
  }
  pid_t pid = -1;
  const int error = spawn(program_, where_, input[0], status[1], pid);
  close(input[0]);
  close(status[1]);
  if (error != 0) {
    close(input[1]);
    close(status[0]);
    note(not_recorded("cannot start " + encoding::printable_ascii(program_) + ": " + std::strerror(error)));
    return;
  }
  fcntl(input[1], F_SETFL, O_NONBLOCK);
  fcntl(status[0], F_SETFL, O_NONBLOCK);
  if (!write_at_once(input[1], round)) {
    note(not_recorded(std::string("the writer did not take the round: ") + std::strerror(errno)));
  }
  close(input[1]);
  writers_.push_back({.pid = pid, .status = status[0]});
}

void Writers::collect() {
  for (Writer& writer : writers_) {
    if (writer.status >= 0 && read_status(writer)) close_status(writer);
    if (!writer.reaped) reap(writer);
    // A writer that failed without a word still fails the round.
    if (writer.status < 0 && writer.reaped && writer.said.empty() && !writer.failure.empty()) {
      note(not_recorded(writer.failure));
    }
  }
  std::erase_if(writers_, [](const Writer& writer) { return writer.status < 0 && writer.reaped; });
}

void Writers::reap(Writer& writer) {
  int status = 0;
  const pid_t reaped = waitpid(writer.pid, &status, WNOHANG);
  if (reaped == 0) return;
  writer.reaped = true;
  if (reaped == writer.pid && status != 0) writer.failure = ending(status);
}

void Writers::wait(double seconds) {
  const double deadline = monotonic_now() + seconds;
  for (collect(); !writers_.empty(); collect()) {
    const double left = deadline - monotonic_now();
    if (left <= 0) break;
    std::vector<pollfd> open;
    for (const Writer& writer : writers_) {
      if (writer.status >= 0) open.push_back({.fd = writer.status, .events = POLLIN, .revents = 0});
    }
    // A writer that closed its status pipe is about to end: a moment more
    // to reap it.
    poll(open.data(), open.size(), open.empty() ? 1 : static_cast<int>(left * 1000.0) + 1);
  }
  // A writer still at work goes on alone; what it has said counts.
  for (Writer& writer : writers_) {
    if (writer.status >= 0) close_status(writer);
  }
}

bool Writers::read_status(Writer& writer) {
  char buffer[512];
  for (;;) {
    const ssize_t got = read(writer.status, buffer, sizeof buffer);
    if (got > 0) {
      const std::size_t room = kMaxStatusBytes - std::min(writer.said.size(), kMaxStatusBytes);
      writer.said.append(buffer, std::min(static_cast<std::size_t>(got), room));
    } else if (got < 0 && errno == EINTR) {
      continue;
    } else {
      return got == 0 || errno != EAGAIN;
    }
  }
}

void Writers::close_status(Writer& writer) {
  close(writer.status);
  writer.status = -1;
  std::string_view said = writer.said;
  while (!said.empty()) {
    const std::size_t end = std::min(said.find('\n'), said.size());
    if (end > 0) note(encoding::printable_utf8(said.substr(0, end)));
    said.remove_prefix(std::min(end + 1, said.size()));
  }
}

void Writers::note(const std::string& line) {
  if (std::find(lines_.begin(), lines_.end(), line) == lines_.end()) lines_.push_back(line);
}

}  // namespace records
