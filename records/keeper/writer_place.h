// SPDX-License-Identifier: MIT
#pragma once
// Where the records' writer program is: relative to the program's own
// folder as installed, else beside the program, as a build leaves it.

#include <string>

namespace records {

inline constexpr char kWriterFile[] = "mokisaru-records";

// The first of the two places that holds an executable writer, else the
// installed place (the failure to start it then names that one); empty
// when the program's own folder cannot be learnt.
std::string writer_program();

}  // namespace records
