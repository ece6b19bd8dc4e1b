#pragma once
// Writing straight to the terminal's descriptor, past curses.

#include <unistd.h>

#include <cerrno>
#include <string_view>

namespace tk::term {

// Writes all of `data` unless the descriptor fails; safe in a signal handler.
inline bool write_all(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

}  // namespace tk::term
