// SPDX-License-Identifier: MIT
#pragma once
// The records' writer processes: one a round handed over, each started in a
// session of its own (the terminal's hang-up does not reach it), given the
// round down a pipe on its standard input, and heard from on a status pipe
// (fd 3) where it says, one line each, what went wrong. Nothing here ever
// waits on a writer, but the last wait at exit, which is bounded.

#include <sys/types.h>

#include <string>
#include <string_view>
#include <vector>

namespace records {

// All of `bytes` in one write to the non-blocking `fd`, or false with errno
// set: a full pipe is not waited on, and a reader gone costs no SIGPIPE.
bool write_at_once(int fd, std::string_view bytes);

class Writers {
 public:
  // `program`: the writer's path; `where`: its arguments after "write".
  Writers(std::string program, std::vector<std::string> where);
  ~Writers();
  Writers(const Writers&) = delete;
  Writers& operator=(const Writers&) = delete;

  // Starts a writer and hands it `round` whole, or notes why not.
  void hand_over(const std::string& round);
  // Takes what the writers said so far and reaps those that ended.
  void collect();
  // Takes what they say until every status pipe has closed, or until
  // `seconds` have passed; a writer still at work then goes on alone.
  void wait(double seconds);
  // What went wrong, UTF-8 lines, printable only.
  const std::vector<std::string>& lines() const { return lines_; }

 private:
  struct Writer {
    pid_t pid = -1;
    int status = -1;   // the status pipe's reading end; -1 once closed
    std::string said;  // what came on it, up to a bound
    bool reaped = false;
    std::string failure;  // how it ended, unless well
  };

  // Reads what is there; true once the pipe has closed.
  bool read_status(Writer& writer);
  void close_status(Writer& writer);
  void reap(Writer& writer);
  void note(const std::string& line);

  std::string program_;
  std::vector<std::string> where_;
  std::vector<Writer> writers_;
  std::vector<std::string> lines_;
};

}  // namespace records
