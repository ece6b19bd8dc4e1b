#include "toolkit/terminal/width_probe.h"
#include "toolkit/terminal/write_all.h"

#include <poll.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <string>

namespace tk::term {

namespace {

// <chrono> cannot be used: its literals have no Shift-JIS form.
long long now_ms() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return now.tv_sec * 1000LL + now.tv_nsec / 1000000;
}

}  // namespace

std::optional<int> reported_column(std::string_view input) {
  for (std::size_t start = input.find("\x1b["); start != std::string_view::npos;
       start = input.find("\x1b[", start + 1)) {
    std::size_t i = start + 2;
    int numbers[2] = {0, 0};
    int count = 0;
    bool digits = false;
    for (; i < input.size() && count < 2; ++i) {
      const char c = input[i];
      if (c >= '0' && c <= '9' && numbers[count] < 10000) {
        numbers[count] = numbers[count] * 10 + (c - '0');
        digits = true;
      } else if (c == ';' && count == 0 && digits) {
        count = 1;
        digits = false;
      } else if (c == 'R' && count == 1 && digits) {
        return numbers[1];
      } else {
        break;
      }
    }
  }
  return std::nullopt;
}

AmbiguousWidth probe_ambiguous_width(int in_fd, int out_fd, std::string_view probe, int timeout_ms) {
  std::string request = "\r";
  request += probe;
  request += "\x1b[6n";
  if (!write_all(out_fd, request)) return AmbiguousWidth::Narrow;

  const long long deadline = now_ms() + timeout_ms;
  std::string answer;
  for (;;) {
    const long long left = deadline - now_ms();
    if (left <= 0) return AmbiguousWidth::Narrow;
    pollfd in{in_fd, POLLIN, 0};
    const int ready = poll(&in, 1, static_cast<int>(left));
    if (ready < 0 && errno == EINTR) continue;
    if (ready <= 0 || (in.revents & POLLIN) == 0) return AmbiguousWidth::Narrow;
    char buffer[64];
    const ssize_t n = read(in_fd, buffer, sizeof buffer);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return AmbiguousWidth::Narrow;
    answer.append(buffer, static_cast<std::size_t>(n));
    if (const auto column = reported_column(answer)) {
      return *column == 3 ? AmbiguousWidth::Wide : AmbiguousWidth::Narrow;
    }
  }
}

}  // namespace tk::term
