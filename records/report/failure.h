// SPDX-License-Identifier: MIT
#pragma once
// Why records could not be kept or read, in the two languages of every
// message the program writes.

#include <string>
#include <string_view>

namespace records {

struct Failure {
  std::string japanese;  // Shift-JIS
  std::string english;
  bool busy = false;  // another process held the file past the wait
};

// What failed: keeping the rounds played, or reading them for the report.
enum class Failed { Keeping, Reading };

// The line for the standard error: what failed, why, and the file, shown as
// printable ASCII.
std::string failure_line(Failed what, const Failure& failure, std::string_view path);

}  // namespace records
