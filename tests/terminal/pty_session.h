// SPDX-License-Identifier: MIT
#pragma once
// Runs a piece of code in a child process on a pseudo-terminal and plays
// the terminal to it: collects what it writes into a screen model, answers
// the cursor position request of the width probe, types input and resizes
// the window. The child reports back through a pipe, one line per fact.
// Every wait is bounded.

#include <sys/types.h>
#include <termios.h>

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "vt_model.h"

namespace pty_test {

// How the terminal answers the width probe: ambiguous-width characters
// narrow or wide, not at all, wide but only once the program has marked its
// first frame, or narrow with keys typed just before and after the answer.
enum class Answer { Narrow, Wide, Silent, WideAfterFirstMark, NarrowAmidKeys };

// What the child's code gets: where to report, and how to mark a moment in
// its output.
struct Child {
  int report_fd;
  void report(std::string_view line) const;
  // Writes a marker into the terminal output; the screen model captures
  // its screen there.
  static void mark();
};

// Milliseconds on the monotonic clock.
long long now_ms();

// Children's bodies: the program itself, started in the source tree, where
// its help file is; the backend drawing one frame, marked, then crashing
// (SIGSEGV, no core file).
void run_program(const Child& child);
void crash_after_a_frame(const Child& child);

class Session {
 public:
  Session(int rows, int columns, Answer answer, const char* term, std::function<void(const Child&)> body);
  ~Session();
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;

  // Reads until `done` holds; false when it did not within `timeout_ms`.
  bool wait_until(const std::function<bool()>& done, int timeout_ms = 5000);
  bool wait_for_marks(std::size_t count) {
    return wait_until([&] { return model_.marks().size() >= count; });
  }
  bool wait_for_report(std::string_view line);
  // Reads until the child has written nothing for `quiet_ms`: it is idle.
  bool settle(int quiet_ms = 200);

  void type(std::string_view bytes);
  // The terminal stops taking what the program writes (until the end).
  void stop_reading() { reading_ = false; }
  void resize(int rows, int columns);
  // The terminal alone, for sizes no screen model could hold: the model
  // stays as it is and takes what comes as best it can.
  void resize_beyond_the_model(int rows, int columns);
  void signal(int sig);
  // Whether the child has ended.
  bool ended();
  // Waits for the child to end (killing it after the time-out); its wait
  // status.
  int finish(int timeout_ms = 5000);
  pid_t pid() const { return pid_; }
  // The program's side of the pseudo-terminal, where what it leaves unread
  // stays for whatever reads the terminal next.
  int terminal_fd() const { return slave_; }

  const vt::Model& model() const { return model_; }
  const std::string& output() const { return output_; }
  const std::vector<std::string>& reports() const { return reports_; }
  // Terminal modes of the pseudo-terminal as it was made and as it is now.
  const termios& initial_modes() const { return initial_; }
  termios modes() const;
  // Milliseconds from the start to the first marker.
  long long first_mark_ms() const { return first_mark_ms_; }

 private:
  void pump(int timeout_ms);

  pid_t pid_ = -1;
  int master_ = -1, slave_ = -1, reports_fd_ = -1;
  Answer answer_;
  bool answered_ = false;
  bool reading_ = true;
  bool exited_ = false;
  int status_ = 0;
  termios initial_{};
  vt::Model model_;
  std::string output_, report_buffer_;
  std::vector<std::string> reports_;
  long long start_ms_ = 0, first_mark_ms_ = -1;
};

// A terminal description of a test's own, compiled with tic into a folder
// of its own in the temporary directory, which goes with the object. A
// child finds it once it has set TERMINFO to folder().
class CompiledTerminfo {
 public:
  // `source`: terminfo's source form of the entry `name`.
  CompiledTerminfo(const std::string& name, const std::string& source);
  ~CompiledTerminfo();
  CompiledTerminfo(const CompiledTerminfo&) = delete;
  CompiledTerminfo& operator=(const CompiledTerminfo&) = delete;

  // False where tic is missing or refused the source.
  bool made() const { return made_; }
  const std::string& folder() const { return folder_; }

 private:
  std::string folder_;
  bool made_ = false;
};

// The terminal modes that matter being the same, as `stty -g` compares them.
bool same_modes(const termios& a, const termios& b);

}  // namespace pty_test
