// SPDX-License-Identifier: MIT
#include "toolkit/terminal/tty.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>

#include "toolkit/terminal/terminal_description.h"

namespace tk::term {

namespace {

// How long a terminal may take nothing in once the program is in a hurry
// to end.
constexpr int kStallMs = 200;

}  // namespace

Tty::Tty() {
  // Non-blocking, so that a full terminal makes write() wait in poll, where it can also be woken.
  fd_ = open("/dev/tty", O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd_ < 0 || isatty(fd_) != 1) {
    // The destructor does not run when a constructor throws, so the descriptor is closed here.
    if (fd_ >= 0) close(fd_);
    throw TerminalUnusable("mokisaru: このプログラムは たんまつ (ターミナル) の なかで うごきます。",
                           "mokisaru: there is no terminal to run in");
  }
}

Tty::~Tty() {
  restore_modes();
  close(fd_);
}

void Tty::make_raw() {
  termios modes{};
  if (tcgetattr(fd_, &modes) != 0) return;
  // Only the first call records the modes; a later one would record the raw modes and
  // restore_modes() would bring those back.
  if (!found_) found_ = modes;
  cfmakeraw(&modes);
  modes.c_cc[VMIN] = 1;
  modes.c_cc[VTIME] = 0;
  tcsetattr(fd_, TCSANOW, &modes);
}

void Tty::restore_modes() {
  // Does nothing until make_raw() has read the modes, and may be repeated.
  if (found_) tcsetattr(fd_, TCSANOW, &*found_);
}

TerminalSize Tty::size() const {
  winsize size{};
  if (ioctl(fd_, TIOCGWINSZ, &size) != 0) return {};
  return {size.ws_row, size.ws_col};
}

bool Tty::write(std::string_view data, int wake_fd, const std::function<bool()>& on_wake, bool hurry) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd_, data.data(), data.size());
    if (n > 0) {
      data.remove_prefix(static_cast<std::size_t>(n));
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) return false;
    pollfd fds[2] = {{fd_, POLLOUT, 0}, {wake_fd, POLLIN, 0}};
    // The limit starts anew with each wait: it bounds a stall, not the whole write.
    const int ready = poll(fds, 2, hurry ? kStallMs : -1);
    if (ready == 0) return false;  // in a hurry, and the terminal takes nothing
    if (ready < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    if ((fds[0].revents & (POLLERR | POLLHUP | POLLNVAL)) != 0) return false;
    // Once set, hurry stays set for the rest of this write. on_wake should empty wake_fd, or the
    // next poll returns at once.
    if ((fds[1].revents & POLLIN) != 0 && on_wake()) hurry = true;
  }
  return true;
}

}  // namespace tk::term
