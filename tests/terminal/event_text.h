// SPDX-License-Identifier: MIT
#pragma once
// The toolkit's events as the terminal's tests compare them: one line each.

#include <string>

#include "toolkit/event.h"

namespace term_test {

// A key by its name and its text ("Char:a", "Alt:x", "Up"), a mouse report
// by its button or notches and its cell ("press 1 0 4", "wheel -1 2 3"), a
// paste by its text ("paste:abc"), and the requests to end ("Break",
// "Terminate 15").
inline std::string describe(const tk::Event& e) {
  using Type = tk::Event::Type;
  const auto at = [&e] { return " " + std::to_string(e.row) + " " + std::to_string(e.col); };
  switch (e.type) {
    case Type::Break: return "Break";
    case Type::Terminate: return "Terminate " + std::to_string(e.signal);
    case Type::MousePress: return "press " + std::to_string(e.button) + at();
    case Type::MouseRelease: return "release " + std::to_string(e.button) + at();
    case Type::MouseWheel: return "wheel " + std::to_string(e.wheel) + at();
    case Type::Paste: return "paste:" + e.text;
    case Type::Key: break;
  }
  return std::string(tk::key_name(e.key)) + (e.text.empty() ? "" : ":" + e.text);
}

}  // namespace term_test
