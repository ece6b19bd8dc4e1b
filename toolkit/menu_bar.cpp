// SPDX-License-Identifier: MIT
#include "toolkit/menu_bar.h"

#include <algorithm>

#include "toolkit/text_layout.h"

namespace tk {

namespace {

// Keeps at most one menu open across the windows and turns keys and mouse events into changes of
// that state. The open functions fill open_, handle() works only while it is filled, and close()
// empties it; draw() reads it to paint the title and list. Code that alters what is shown calls
// changed_() afterwards. Key and mouse handling share the state, and by_keyboard records which was
// used last, which decides the highlight and what Escape does.
constexpr int kMenuFg = kBlack, kMenuBg = kWhite;
constexpr int kMenuChosenFg = kBrightWhite, kMenuChosenBg = kBlue;

}  // namespace

void MenuBar::open(Window& window, std::size_t title, bool drop_down, bool by_keyboard) {
  open_ = Open{&window, title, drop_down, 0, by_keyboard};
  changed_();
}

void MenuBar::close() {
  open_.reset();
  changed_();
}

void MenuBar::close_on(const Window& window) {
  if (open_ && open_->window == &window) close();
}

bool MenuBar::open_by_key(Window& window, const Event& event) {
  if ((event.key != Key::F10 && event.key != Key::Alt) || !window.has_menu_bar()) return false;
  open(window, 0, false, true);
  return true;
}

bool MenuBar::open_by_press(Window& window, const Event& event) {
  if (!window.has_menu_bar() || event.row != window.menu_bar_row()) return false;
  for (std::size_t i = 0; i < window.menus().size(); ++i) {
    if (window.menu_title_rect(i).contains(event.row, event.col)) {
      open(window, i, true, false);
      break;
    }
  }
  // A press between titles opens nothing but still counts as the bar's.
  return true;
}

void MenuBar::choose(Window& window, std::size_t title, std::size_t item) {
  // Closing first lets the handler run with no menu open. The title and item come by value, so
  // they outlive the open_ that close() empties.
  close();
  const MenuItem& chosen = window.menus()[title].items[item];
  if (chosen.on_click) chosen.on_click(chosen.index);
}

// Two rows and two columns go to the border, two more columns to a blank either side of the
// captions: 3 items, the widest 10 cells, make a list 5 high and 14 wide.
Rect MenuBar::drop_down_rect(const Window& window, std::size_t title) const {
  const MenuTitle& menu = window.menus()[title];
  int width = 0;
  for (const MenuItem& item : menu.items) width = std::max(width, display_width(item.caption));
  Rect r{window.menu_bar_row() + 1, window.menu_title_rect(title).left,
         static_cast<int>(menu.items.size()) + 2, width + 4};
  // Shifts the list left to fit: with an area ending at column 80, a width of 14 starts at 66 at
  // most. A list wider than the area starts at its left edge.
  r.left = std::max(area_.left, std::min(r.left, area_.right() - r.width));
  return r;
}

bool MenuBar::handle(const Event& event) {
  if (!open_) return false;
  if (event.type == Event::Type::Key) return handle_key(event);
  return handle_mouse(event);
}

bool MenuBar::handle_key(const Event& event) {
  Window& w = *open_->window;
  const std::size_t titles = w.menus().size();
  const std::size_t items = w.menus()[open_->title].items.size();
  switch (event.key) {
    case Key::Escape:
    case Key::F10:
      // Escape backs out in two steps for keyboard use, list first and then bar; after mouse use
      // it closes at once.
      if (event.key == Key::Escape && open_->drop_down && open_->by_keyboard) {
        open_->drop_down = false;
      } else {
        close();
      }
      break;
    case Key::Left:
      // Adding titles before subtracting keeps the unsigned value from wrapping: from 0 of 3, (0 +
      // 3 - 1) % 3 gives 2.
      open_->title = (open_->title + titles - 1) % titles;
      open_->item = 0;
      break;
    case Key::Right:
      open_->title = (open_->title + 1) % titles;
      open_->item = 0;
      break;
    case Key::Down:
      // On a folded menu the arrow only unfolds the list, leaving the highlight where it was.
      if (open_->drop_down && items > 0) open_->item = (open_->item + 1) % items;
      open_->drop_down = true;
      break;
    case Key::Up:
      if (open_->drop_down && items > 0) open_->item = (open_->item + items - 1) % items;
      open_->drop_down = true;
      break;
    case Key::Enter:
      if (open_->drop_down && items > 0) {
        choose(w, open_->title, open_->item);
      } else {
        open_->drop_down = true;
        open_->item = 0;
      }
      break;
    default: break;
  }
  // Closing or choosing may have emptied open_.
  if (open_) open_->by_keyboard = true;
  changed_();
  return true;
}

bool MenuBar::handle_mouse(const Event& event) {
  // Nothing scrolls under an open menu.
  if (event.type == Event::Type::MouseWheel) return true;
  const bool press = event.type == Event::Type::MousePress;
  if (!press && event.type != Event::Type::MouseRelease) return false;
  Window& w = *open_->window;
  if (event.row == w.menu_bar_row()) {
    for (std::size_t i = 0; i < w.menus().size(); ++i) {
      if (!w.menu_title_rect(i).contains(event.row, event.col)) continue;
      if (press && open_->drop_down && open_->title == i) {
        close();  // a click on the open title folds it again
      } else if (press) {
        open_->title = i;
        open_->drop_down = true;
        open_->by_keyboard = false;
        changed_();
      }
      // A release on a title changes nothing, so a click leaves the list open.
      return true;
    }
  }
  const Rect list = drop_down_rect(w, open_->title);
  // The border is excluded, so the row below maps to a valid item: with list.top 1, row 3 is item
  // 1.
  const bool on_item = open_->drop_down && event.row > list.top && event.row < list.bottom() - 1 &&
                       event.col > list.left && event.col < list.right() - 1;
  if (on_item) {
    open_->item = static_cast<std::size_t>(event.row - list.top - 1);
    changed_();
    // An item runs when the button comes up on it: a click, or a drag from the title.
    if (!press) choose(w, open_->title, open_->item);
    return true;
  }
  // A press anywhere else closes the menu; that press does nothing more.
  if (press) close();
  return true;
}

void MenuBar::draw(CellScreen& screen) const {
  if (!open_ || !open_->window->visible()) return;
  const Window& w = *open_->window;
  const Rect title = w.menu_title_rect(open_->title);
  const MenuTitle& menu = w.menus()[open_->title];
  screen.fill(title, ' ', kMenuChosenFg, kMenuChosenBg);
  screen.put_text(title.top, title.left + 1, menu.caption, kMenuChosenFg, kMenuChosenBg, title);
  if (!open_->drop_down) return;
  const Rect list = drop_down_rect(w, open_->title);
  screen.fill(list, ' ', kMenuFg, kMenuBg);
  screen.draw_box(list, FrameStyle::Single, kMenuFg, kMenuBg, screen.bounds());
  for (std::size_t i = 0; i < menu.items.size(); ++i) {
    const int row = list.top + 1 + static_cast<int>(i);
    // Mouse use shows no highlight, though item is still tracked.
    const bool chosen = open_->by_keyboard && i == open_->item;
    const int fg = chosen ? kMenuChosenFg : kMenuFg;
    const int bg = chosen ? kMenuChosenBg : kMenuBg;
    const Rect line{row, list.left + 1, 1, list.width - 2};
    screen.fill(line, ' ', fg, bg);
    screen.put_text(row, line.left + 1, menu.items[i].caption, fg, bg, line);
  }
}

}  // namespace tk
