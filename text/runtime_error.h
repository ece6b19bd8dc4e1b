// SPDX-License-Identifier: MIT
#pragma once
// The program has no error trapping of its own: a run-time error unwinds to
// the entry point, which shows its message and ends with exit status 255.

#include <stdexcept>
#include <string>

namespace mokisaru {

class RuntimeError : public std::runtime_error {
 public:
  // `message` is the Shift-JIS text shown to the user; `place` names the
  // routine in which the error happened (plain ASCII).
  RuntimeError(int number, std::string message, std::string place)
      : std::runtime_error(message),
        number_(number),
        message_(std::move(message)),
        place_(std::move(place)) {}

  int number() const { return number_; }
  const std::string& message() const { return message_; }
  const std::string& place() const { return place_; }

 private:
  int number_;
  std::string message_;
  std::string place_;
};

}  // namespace mokisaru
