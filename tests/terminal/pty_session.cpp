// SPDX-License-Identifier: MIT
#include "pty_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>
#include <utmp.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "scratch_folder.h"
#include "toolkit/cell_screen.h"
#include "toolkit/terminal/terminal.h"

namespace pty_test {

// The monotonic clock does not jump when the system's time is set, so differences between two
// calls can be trusted; a single value means nothing by itself.
long long now_ms() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

namespace {

// A terminal or pipe may take only part of the data, so the loop goes on with the rest. An
// interrupted write is tried again; any other failure ends the loop without telling the caller.
void write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

// The newline ends the report for pump(), so a line that itself holds one would arrive as two
// reports.
void Child::report(std::string_view line) const { write_all(report_fd, std::string(line) + "\n"); }

// The mark travels in the terminal's own stream, so its place among the output shows what was
// written before it and what after.
void Child::mark() { write_all(STDOUT_FILENO, "\x1bPmark\x1b\\"); }

// On success execl does not return and the process keeps its pid, so the session's signals and
// waits reach the program itself.
void run_program(const Child&) {
  if (chdir(MOKISARU_SOURCE_DIR) != 0) return;
  execl(MOKISARU_BINARY, MOKISARU_BINARY, static_cast<char*>(nullptr));
}

// The backend is still alive when the signal is raised, so its destructor has no part in giving
// the terminal back. The core limit of 0 keeps the crash from leaving a core file.
void crash_after_a_frame(const Child&) {
  const rlimit no_core{0, 0};
  setrlimit(RLIMIT_CORE, &no_core);
  auto backend = tk::open_terminal();
  backend->present(tk::CellScreen{}, std::nullopt);
  Child::mark();
  raise(SIGSEGV);
}

Session::Session(int rows, int columns, Answer answer, const char* term,
                 std::function<void(const Child&)> body)
    : answer_(answer), model_(rows, columns, answer == Answer::Wide) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  if (openpty(&master_, &slave_, nullptr, nullptr, &size) != 0) throw std::runtime_error("openpty");
  // Read before the child exists, so these are the modes it must restore.
  tcgetattr(slave_, &initial_);
  int report_pipe[2];
  if (pipe(report_pipe) != 0) throw std::runtime_error("pipe");
  // Output still buffered would be copied into the child by fork and could be written twice.
  std::fflush(nullptr);
  start_ms_ = now_ms();
  pid_ = fork();
  if (pid_ == 0) {
    close(master_);
    close(report_pipe[0]);
    // Makes the slave the child's controlling terminal and its standard streams, so a typed Ctrl+C
    // or a resize reaches it as from a real terminal.
    if (login_tty(slave_) != 0) _exit(120);
    setenv("TERM", term, 1);
    setenv("LC_ALL", "C.UTF-8", 1);
    int code = 0;
    try {
      body(Child{report_pipe[1]});
    } catch (const std::exception& e) {
      Child{report_pipe[1]}.report(std::string("exception: ") + e.what());
      code = 121;
    }
    // _exit skips the exit handlers and static destructors inherited from the test process.
    _exit(code);
  }
  // With the parent's copy of the write end closed, the pipe reports its end once the child's side
  // is gone.
  close(report_pipe[1]);
  reports_fd_ = report_pipe[0];
  // pump() reads until nothing is left, which on a blocking descriptor would hang.
  fcntl(master_, F_SETFL, O_NONBLOCK);
  fcntl(reports_fd_, F_SETFL, O_NONBLOCK);
}

Session::~Session() {
  // Must come before the closes: finish() still reads from these descriptors, and it reaps the
  // child.
  if (!exited_) finish(1000);
  close(master_);
  close(slave_);
  close(reports_fd_);
}

void Session::pump(int timeout_ms) {
  // A negative descriptor is not watched.
  pollfd fds[2] = {{reading_ ? master_ : -1, POLLIN, 0}, {reports_fd_, POLLIN, 0}};
  if (poll(fds, 2, timeout_ms) <= 0) return;
  char buffer[4096];
  if (fds[0].revents & POLLIN) {
    for (ssize_t n; (n = read(master_, buffer, sizeof buffer)) > 0;) {
      const std::string_view chunk(buffer, static_cast<std::size_t>(n));
      output_.append(chunk);
      model_.feed(chunk);
      if (first_mark_ms_ < 0 && !model_.marks().empty()) first_mark_ms_ = now_ms() - start_ms_;
    }
    // The whole output is searched, so a question split over two reads is found. It is answered
    // once: column 3 says the character printed took two cells, column 2 that it took one.
    const bool asked = output_.find("\x1b[6n") != std::string::npos;
    if (!answered_ && asked && (answer_ != Answer::WideAfterFirstMark || !model_.marks().empty())) {
      answered_ = true;
      if (answer_ == Answer::Wide || answer_ == Answer::WideAfterFirstMark) type("\x1b[7;3R");
      if (answer_ == Answer::Narrow) type("\x1b[7;2R");
      if (answer_ == Answer::NarrowAmidKeys) type("k\x1b[7;2Rj");
    }
  }
  // A hang-up can come with reports still unread, so it is a reason to read as well.
  if (fds[1].revents & (POLLIN | POLLHUP)) {
    for (ssize_t n; (n = read(reports_fd_, buffer, sizeof buffer)) > 0;) {
      report_buffer_.append(buffer, static_cast<std::size_t>(n));
    }
    // Only whole lines are taken: "ab\ncd" yields "ab" and keeps "cd" for the next read.
    for (std::size_t end; (end = report_buffer_.find('\n')) != std::string::npos;) {
      reports_.push_back(report_buffer_.substr(0, end));
      report_buffer_.erase(0, end + 1);
    }
  }
}

bool Session::wait_until(const std::function<bool()>& done, int timeout_ms) {
  const long long deadline = now_ms() + timeout_ms;
  while (!done()) {
    const long long left = deadline - now_ms();
    if (left <= 0) return false;
    // The slices of at most 50 ms let conditions that no output announces, such as ended(), be
    // checked again.
    pump(static_cast<int>(std::min(left, 50LL)));
  }
  return true;
}

bool Session::wait_for_report(std::string_view line) {
  return wait_until([&] {
    for (const auto& r : reports_) {
      if (r == line) return true;
    }
    return false;
  });
}

bool Session::settle(int quiet_ms) {
  std::size_t size = output_.size();
  long long quiet_since = now_ms();
  return wait_until([&] {
    if (output_.size() != size) {
      size = output_.size();
      quiet_since = now_ms();
    }
    return now_ms() - quiet_since >= quiet_ms;
  });
}

void Session::type(std::string_view bytes) { write_all(master_, bytes); }

void Session::resize(int rows, int columns) {
  // The model changes first, so that what the child draws for the new size is not fed to a model
  // of the old one.
  model_.resize(rows, columns);
  resize_beyond_the_model(rows, columns);
}

void Session::resize_beyond_the_model(int rows, int columns) {
  winsize size{};
  size.ws_row = static_cast<unsigned short>(rows);
  size.ws_col = static_cast<unsigned short>(columns);
  ioctl(master_, TIOCSWINSZ, &size);
}

void Session::signal(int sig) { kill(pid_, sig); }

bool Session::ended() {
  // A child can be reaped only once; `exited_` prevents a second wait and `status_` keeps the
  // result.
  if (!exited_ && waitpid(pid_, &status_, WNOHANG) == pid_) exited_ = true;
  return exited_;
}

int Session::finish(int timeout_ms) {
  if (!wait_until([&] { return ended(); }, timeout_ms)) {
    kill(pid_, SIGKILL);
    waitpid(pid_, &status_, 0);
    exited_ = true;
  }
  // What the child wrote last may still be on its way.
  for (std::size_t before = output_.size() + 1; before != output_.size();) {
    // `before` starts one off the size, so at least one pump runs; the loop ends when 30 ms bring
    // nothing new.
    before = output_.size();
    pump(30);
  }
  return status_;
}

termios Session::modes() const {
  termios now{};
  // The parent keeps the slave open, so the modes can be read even after the child has ended.
  tcgetattr(slave_, &now);
  return now;
}

bool same_modes(const termios& a, const termios& b) {
  return a.c_iflag == b.c_iflag && a.c_oflag == b.c_oflag && a.c_cflag == b.c_cflag &&
         a.c_lflag == b.c_lflag && std::memcmp(a.c_cc, b.c_cc, sizeof a.c_cc) == 0;
}

CompiledTerminfo::CompiledTerminfo(const std::string& name, const std::string& source) {
  folder_ = scratch_folder("mokisaru-terminfo");
  if (folder_.empty()) return;
  const std::string source_file = folder_ + "/entry.src";
  // The temporary stream closes at the end of this statement, so the file is complete before tic
  // reads it.
  std::ofstream(source_file) << source;
  const std::string tic =
      "tic -x -o " + shell_word(folder_) + " " + shell_word(source_file) + " >/dev/null 2>&1";
  // tic files an entry under its first letter, so "mokisaru-long" is looked for in the folder "m".
  made_ = std::system(tic.c_str()) == 0 &&
          std::filesystem::exists(folder_ + "/" + name.substr(0, 1) + "/" + name);
}

CompiledTerminfo::~CompiledTerminfo() {
  std::error_code ignored;
  if (!folder_.empty()) std::filesystem::remove_all(folder_, ignored);
}

}  // namespace pty_test
