// SPDX-License-Identifier: MIT
#pragma once
// The terminal's size in cells, as the tty tells it and the renderer lays
// the screen out in it.

namespace tk::term {

struct TerminalSize {
  int rows = 0, columns = 0;
  bool operator==(const TerminalSize&) const = default;
};

}  // namespace tk::term
