// SPDX-License-Identifier: MIT
#pragma once
// The controlling terminal as a device: opened for reading and writing
// whatever standard input and output are, its modes (raw while the program
// runs, as found otherwise), its size, and writes that never hold the
// program up for good.

#include <termios.h>

#include <functional>
#include <optional>
#include <string_view>

#include "toolkit/terminal/terminal_size.h"

namespace tk::term {

class Tty {
 public:
  // Opens /dev/tty; TerminalUnusable when the program has no terminal.
  Tty();
  ~Tty();
  Tty(const Tty&) = delete;
  Tty& operator=(const Tty&) = delete;

  int fd() const { return fd_; }
  // The modes as they were when the program first made the terminal raw.
  const std::optional<termios>& modes_found() const { return found_; }

  // Raw input, no echo, no signals from keys, output as it is written.
  // Takes effect at once: pending input stays to be read.
  void make_raw();
  void restore_modes();

  // From the terminal alone; zeros when it does not say.
  TerminalSize size() const;

  // Writes all of `data`, waiting as long as the terminal takes it in.
  // While it waits, `on_wake` runs whenever `wake_fd` is readable; once it
  // has returned true (or from the start, with `hurry`), a terminal that
  // takes nothing for a while is given up on. False when not all went out.
  bool write(std::string_view data, int wake_fd, const std::function<bool()>& on_wake, bool hurry = false);

 private:
  int fd_ = -1;
  std::optional<termios> found_;
};

}  // namespace tk::term
