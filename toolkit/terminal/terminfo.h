// SPDX-License-Identifier: MIT
#pragma once
// The terminfo database, through ncurses' libtinfo: the one file that
// includes its header, whose capability macros would clash with any name.

#include <string>

namespace tk::term::terminfo {

// Makes `term`'s entry the one the functions below read; false when there
// is none. `fd` is the terminal.
bool load(const char* term, int fd);

// A capability of the entry; empty, 0 or false when it lacks it.
std::string string(const char* name);
int number(const char* name);
bool flag(const char* name);

// A parameterised string with its parameters filled in.
std::string expand(const std::string& format, int a, int b = 0);

}  // namespace tk::term::terminfo
