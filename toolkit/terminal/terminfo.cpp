// SPDX-License-Identifier: MIT
#include "toolkit/terminal/terminfo.h"

#include <term.h>

#include <algorithm>

namespace tk::term::terminfo {

bool load(const char* term, int fd) {
  int error = 0;
  // Passing error makes setupterm report a failure instead of printing a message and exiting; 1
  // means the entry was found.
  return setupterm(term, fd, &error) == 0 && error == 1;
}

std::string string(const char* name) {
  const char* value = tigetstr(name);
  // Null means absent and -1 means not a string capability.
  if (value == nullptr || value == reinterpret_cast<const char*>(-1)) return {};
  return value;
}

// The library's negative answers for a missing number become 0.
int number(const char* name) { return std::max(0, tigetnum(name)); }

bool flag(const char* name) { return tigetflag(name) > 0; }

std::string expand(const std::string& format, int a, int b) {
  const char* expanded = tiparm(format.c_str(), a, b);
  return expanded == nullptr ? std::string() : expanded;
}

}  // namespace tk::term::terminfo
