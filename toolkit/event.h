// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>

namespace tk {

enum class Key {
  None,
  Char,  // a typed character: Event::text holds its Shift-JIS bytes
  Enter,
  Escape,
  Tab,
  BackTab,
  Up,
  Down,
  Left,
  Right,
  Home,
  End,
  PageUp,
  PageDown,
  Backspace,
  Delete,
  F10,
  Alt,  // Alt with a key (Event::text holds the key's character)
};

// The keys' names in the enum's order, for messages and test reports.
inline constexpr std::string_view kKeyNames[] = {
    "None",  "Char", "Enter", "Escape", "Tab",      "BackTab",   "Up",     "Down", "Left",
    "Right", "Home", "End",   "PageUp", "PageDown", "Backspace", "Delete", "F10",  "Alt",
};
static_assert(std::size(kKeyNames) == static_cast<std::size_t>(Key::Alt) + 1, "a name for every key");

constexpr std::string_view key_name(Key key) { return kKeyNames[static_cast<std::size_t>(key)]; }

// Mouse buttons as events number them; the middle button is not used.
inline constexpr int kLeftButton = 1;
inline constexpr int kRightButton = 3;

// A second press in the same place sooner than this after the first makes a
// double click.
inline constexpr double kDoubleClickSeconds = 0.5;

struct Event {
  enum class Type {
    Key,
    MousePress,
    MouseRelease,
    MouseWheel,  // one notch: `wheel` is -1 up, +1 down
    Paste,       // a bracketed paste: `text` holds its Shift-JIS bytes
    Break,       // Ctrl+C or SIGINT
    Terminate,   // a signal that ends the program (SIGTERM, SIGHUP, ...): `signal` says which
  };
  Type type = Type::Key;
  Key key = Key::None;
  std::string text;
  int row = 0, col = 0;      // mouse position on the 80x25 screen (may lie outside it)
  int button = kLeftButton;  // kLeftButton or kRightButton
  int wheel = 0;
  int signal = 0;
  // When the event arrived, in seconds on the backend's clock. Where that
  // clock starts means nothing, only differences count (between the presses
  // of a double click), so a steady, monotonic clock serves best.
  double time = 0;

  static Event key_event(Key k, std::string text = {}) {
    Event e;
    e.type = Type::Key;
    e.key = k;
    e.text = std::move(text);
    return e;
  }
  static Event mouse(Type type, int row, int col, int button = kLeftButton) {
    Event e;
    e.type = type;
    e.row = row;
    e.col = col;
    e.button = button;
    return e;
  }
  static Event wheel_notch(int row, int col, int notches) {
    Event e = mouse(Type::MouseWheel, row, col, 0);
    e.wheel = notches;
    return e;
  }
  static Event break_request() {
    Event e;
    e.type = Type::Break;
    return e;
  }
  static Event terminate_request(int signal) {
    Event e;
    e.type = Type::Terminate;
    e.signal = signal;
    return e;
  }
  static Event paste(std::string text) {
    Event e;
    e.type = Type::Paste;
    e.text = std::move(text);
    return e;
  }
};

}  // namespace tk
