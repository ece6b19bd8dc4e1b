// SPDX-License-Identifier: MIT
#pragma once
// The menu bar in use: the title chosen on a window's menu bar and its
// drop-down list of items, worked with the keys or the mouse. One menu at a
// time is open; while it is, the application asks it first about every
// event, before the focused control.

#include <cstddef>
#include <functional>
#include <optional>

#include "toolkit/cell_screen.h"
#include "toolkit/event.h"
#include "toolkit/window.h"

namespace tk {

class MenuBar {
 public:
  // `changed` is told whenever the menu's look changes.
  explicit MenuBar(std::function<void()> changed) : changed_(std::move(changed)) {}

  // Drop-down lists are kept inside `area` (at first, the whole screen).
  void keep_within(Rect area) { area_ = area; }

  bool is_open() const { return open_.has_value(); }
  void close();
  // Closes the menu if it is `window`'s.
  void close_on(const Window& window);

  // F10 or Alt opens the first title of the window's menu bar, its
  // drop-down folded; returns whether a menu opened.
  bool open_by_key(Window& window, const Event& event);
  // A press on the window's menu bar row opens the title under it with its
  // drop-down; returns whether the press was on the bar.
  bool open_by_press(Window& window, const Event& event);

  // Returns whether an open menu took the event.
  bool handle(const Event& event);

  // The chosen title and its drop-down, over every window.
  void draw(CellScreen& screen) const;

 private:
  struct Open {
    Window* window = nullptr;
    std::size_t title = 0;
    bool drop_down = false;
    std::size_t item = 0;  // highlighted, for the keyboard
    bool by_keyboard = false;
  };

  void open(Window& window, std::size_t title, bool drop_down, bool by_keyboard);
  bool handle_key(const Event& event);
  bool handle_mouse(const Event& event);
  void choose(Window& window, std::size_t title, std::size_t item);
  Rect drop_down_rect(const Window& window, std::size_t title) const;

  std::function<void()> changed_;
  Rect area_{0, 0, kScreenRows, kScreenColumns};
  std::optional<Open> open_;
};

}  // namespace tk
