#include "toolkit/application.h"

#include <algorithm>
#include <stdexcept>

#include "toolkit/text_layout.h"

namespace tk {

namespace {

constexpr int kMenuFg = kBlack, kMenuBg = kWhite;
constexpr int kMenuChosenFg = kBrightWhite, kMenuChosenBg = kBlue;

// Pops a modal window off the stack however its nested loop ends.
class ModalScope {
 public:
  ModalScope(std::vector<Window*>& stack, Window& window) : stack_(stack) { stack_.push_back(&window); }
  ~ModalScope() { stack_.pop_back(); }
  ModalScope(const ModalScope&) = delete;
  ModalScope& operator=(const ModalScope&) = delete;

 private:
  std::vector<Window*>& stack_;
};

}  // namespace

// A menu bar in use: which window's, which title, and whether its drop-down
// is open (and which item is highlighted, for the keyboard).
struct Application::OpenMenu {
  Window* window = nullptr;
  std::size_t title = 0;
  bool drop_down = false;
  std::size_t item = 0;
  bool by_keyboard = false;
};

Application::Application(Backend& backend, Clock& clock) : backend_(backend), clock_(clock) {}

Application::~Application() = default;

void Application::register_window(std::string name, WindowFactory factory) {
  factories_[folded_name(name)] = std::move(factory);
}

bool Application::is_loaded(std::string_view name) const {
  return windows_.find(folded_name(name)) != windows_.end();
}

Window& Application::window(std::string_view name) {
  const std::string key = folded_name(name);
  if (auto it = windows_.find(key); it != windows_.end()) return *it->second;
  const auto factory = factories_.find(key);
  if (factory == factories_.end()) throw std::logic_error("no window named " + std::string(name));
  std::unique_ptr<Window> made = factory->second(*this);
  made->on_change = [this] { dirty_ = true; };
  Window& w = *made;
  windows_.emplace(key, std::move(made));
  if (w.on_load) w.on_load(w);
  if (w.visible_at_load()) show(w);
  return w;
}

void Application::show(Window& w) {
  if (!w.visible_) {
    w.visible_ = true;
    z_order_.push_back(&w);
  } else {
    bring_to_front(w);
  }
  w.ensure_focus();
  dirty_ = true;
}

void Application::show_modal(Window& w) {
  show(w);
  ModalScope scope(modal_stack_, w);
  while (w.visible() && !ended_) {
    refresh();
    dispatch(backend_.wait_event());
  }
}

void Application::hide(Window& w) {
  if (!w.visible_) return;
  w.visible_ = false;
  std::erase(z_order_, &w);
  if (menu_ && menu_->window == &w) close_menu();
  if (mouse_capture_ && &mouse_capture_->window() == &w) mouse_capture_ = nullptr;
  dirty_ = true;
}

void Application::hide_all() {
  while (!z_order_.empty()) hide(*z_order_.back());
}

void Application::end(int status) {
  hide_all();
  ended_ = true;
  exit_status_ = status;
}

void Application::set_desktop_fill(unsigned char fill) {
  desktop_fill_ = fill;
  dirty_ = true;
}

void Application::set_desktop_foreground(int colour) {
  desktop_fg_ = colour & 15;
  dirty_ = true;
}

void Application::set_desktop_background(int colour) {
  desktop_bg_ = colour & 15;
  dirty_ = true;
}

Window* Application::active_window() const {
  if (!modal_stack_.empty() && modal_stack_.back()->visible()) return modal_stack_.back();
  return z_order_.empty() ? nullptr : z_order_.back();
}

int Application::run() {
  while (!ended_) {
    refresh();
    dispatch(backend_.wait_event());
  }
  return exit_status_;
}

void Application::dispatch(const Event& event) {
  switch (event.type) {
    case Event::Type::Break: throw BreakRequested{};
    case Event::Type::Terminate: throw TerminateRequested{event.signal};
    default: break;
  }
  if (!(menu_ && menu_handles(event))) {
    switch (event.type) {
      case Event::Type::Key: dispatch_key(event); break;
      case Event::Type::MousePress: dispatch_press(event); break;
      case Event::Type::MouseRelease: dispatch_release(event); break;
      case Event::Type::Paste: dispatch_paste(event); break;
      default: break;
    }
  }
  refresh();
}

void Application::dispatch_key(const Event& event) {
  Window* w = active_window();
  if (w == nullptr) return;
  if ((event.key == Key::F10 || event.key == Key::Alt) && w->has_menu_bar()) {
    open_menu(*w, 0, false, true);
    return;
  }
  w->ensure_focus();
  Control* focused = w->focused();
  if (focused && focused->handle_key(event)) return;
  const bool on_button = focused && focused->kind() == Control::Kind::CommandButton;
  switch (event.key) {
    case Key::Tab: w->focus_next(1); break;
    case Key::BackTab: w->focus_next(-1); break;
    case Key::Right:
    case Key::Down:
      if (on_button) w->focus_next(1);
      break;
    case Key::Left:
    case Key::Up:
      if (on_button) w->focus_next(-1);
      break;
    case Key::Enter:
      // Enter outside a button presses the default button, if it is shown.
      for (const auto& c : w->controls()) {
        auto* b = dynamic_cast<CommandButton*>(c.get());
        if (b && b->is_default() && b->shown()) {
          b->click();
          break;
        }
      }
      break;
    default: break;
  }
}

void Application::dispatch_paste(const Event& event) {
  // Only a text box takes a paste; anywhere else it is dropped, so pasted
  // text can never press a button.
  Window* w = active_window();
  if (w == nullptr) return;
  w->ensure_focus();
  if (Control* focused = w->focused()) focused->handle_paste(event.text);
}

Window* Application::window_at(int row, int col) const {
  for (auto it = z_order_.rbegin(); it != z_order_.rend(); ++it) {
    if ((*it)->rect().contains(row, col)) return *it;
  }
  return nullptr;
}

void Application::bring_to_front(Window& w) {
  const auto it = std::find(z_order_.begin(), z_order_.end(), &w);
  if (it == z_order_.end() || it + 1 == z_order_.end()) return;
  z_order_.erase(it);
  z_order_.push_back(&w);
  dirty_ = true;
}

void Application::dispatch_press(const Event& event) {
  mouse_capture_ = nullptr;
  Window* w = window_at(event.row, event.col);
  if (w == nullptr) return;
  // While a modal window is shown, no other window takes input.
  if (!modal_stack_.empty() && w != active_window()) return;
  bring_to_front(*w);
  if (w->has_menu_bar() && event.row == w->menu_bar_row()) {
    for (std::size_t i = 0; i < w->menus().size(); ++i) {
      if (w->menu_title_rect(i).contains(event.row, event.col)) {
        open_menu(*w, i, true, false);
        return;
      }
    }
    return;
  }
  Control* control = w->control_at(event.row, event.col);
  if (control == nullptr) return;
  if (control->takes_focus()) w->set_focus(*control);
  const Rect r = control->screen_rect();
  mouse_capture_ = control;
  control->handle_press(event, event.row - r.top, event.col - r.left);
  dirty_ = true;
}

void Application::dispatch_release(const Event& event) {
  Control* control = mouse_capture_;
  mouse_capture_ = nullptr;
  if (control == nullptr) return;
  const bool inside = control->shown() && control->window().visible() &&
                      window_at(event.row, event.col) == &control->window() &&
                      control->screen_rect().contains(event.row, event.col);
  control->handle_release(event, inside);
  dirty_ = true;
}

// --- menus --------------------------------------------------------------------

void Application::open_menu(Window& w, std::size_t title, bool drop_down, bool by_keyboard) {
  if (w.menus().empty()) return;
  menu_ = std::make_unique<OpenMenu>(OpenMenu{&w, title, drop_down, 0, by_keyboard});
  dirty_ = true;
}

void Application::close_menu() {
  menu_.reset();
  dirty_ = true;
}

void Application::choose_menu_item(Window& w, std::size_t title, std::size_t item) {
  close_menu();
  const MenuItem& chosen = w.menus()[title].items[item];
  if (chosen.on_click) chosen.on_click(chosen.index);
}

Rect Application::drop_down_rect(const Window& w, std::size_t title) const {
  const MenuTitle& menu = w.menus()[title];
  int width = 0;
  for (const MenuItem& item : menu.items) width = std::max(width, display_width(item.caption));
  Rect r{w.menu_bar_row() + 1, w.menu_title_rect(title).left, static_cast<int>(menu.items.size()) + 2,
         width + 4};
  r.left = std::max(0, std::min(r.left, kScreenColumns - r.width));
  return r;
}

bool Application::menu_handles(const Event& event) {
  Window& w = *menu_->window;
  const std::size_t titles = w.menus().size();
  const std::size_t items = w.menus()[menu_->title].items.size();
  if (event.type == Event::Type::Key) {
    switch (event.key) {
      case Key::Escape:
      case Key::F10:
        if (event.key == Key::Escape && menu_->drop_down && menu_->by_keyboard) {
          menu_->drop_down = false;
        } else {
          close_menu();
        }
        break;
      case Key::Left: menu_->title = (menu_->title + titles - 1) % titles; menu_->item = 0; break;
      case Key::Right: menu_->title = (menu_->title + 1) % titles; menu_->item = 0; break;
      case Key::Down:
        if (menu_->drop_down && items > 0) menu_->item = (menu_->item + 1) % items;
        menu_->drop_down = true;
        break;
      case Key::Up:
        if (menu_->drop_down && items > 0) menu_->item = (menu_->item + items - 1) % items;
        menu_->drop_down = true;
        break;
      case Key::Enter:
        if (menu_->drop_down && items > 0) {
          choose_menu_item(w, menu_->title, menu_->item);
        } else {
          menu_->drop_down = true;
          menu_->item = 0;
        }
        break;
      default: break;
    }
    if (menu_) menu_->by_keyboard = true;
    dirty_ = true;
    return true;
  }
  const bool press = event.type == Event::Type::MousePress;
  if (!press && event.type != Event::Type::MouseRelease) return false;
  if (event.row == w.menu_bar_row()) {
    for (std::size_t i = 0; i < titles; ++i) {
      if (!w.menu_title_rect(i).contains(event.row, event.col)) continue;
      if (press && menu_->drop_down && menu_->title == i) {
        close_menu();  // a click on the open title folds it again
      } else if (press) {
        menu_->title = i;
        menu_->drop_down = true;
        menu_->by_keyboard = false;
        dirty_ = true;
      }
      return true;
    }
  }
  const Rect list = drop_down_rect(w, menu_->title);
  const bool on_item = menu_->drop_down && event.row > list.top && event.row < list.bottom() - 1 &&
                       event.col > list.left && event.col < list.right() - 1;
  if (on_item) {
    menu_->item = static_cast<std::size_t>(event.row - list.top - 1);
    dirty_ = true;
    // An item runs when the button comes up on it: a click, or a drag from the title.
    if (!press) choose_menu_item(w, menu_->title, menu_->item);
    return true;
  }
  // A press anywhere else closes the menu; that press does nothing more.
  if (press) close_menu();
  return true;
}

void Application::draw_menu(CellScreen& screen) const {
  if (!menu_ || !menu_->window->visible()) return;
  const Window& w = *menu_->window;
  const Rect title = w.menu_title_rect(menu_->title);
  const MenuTitle& menu = w.menus()[menu_->title];
  screen.fill(title, ' ', kMenuChosenFg, kMenuChosenBg);
  screen.put_text(title.top, title.left + 1, menu.caption, kMenuChosenFg, kMenuChosenBg, title);
  if (!menu_->drop_down) return;
  const Rect list = drop_down_rect(w, menu_->title);
  screen.fill(list, ' ', kMenuFg, kMenuBg);
  screen.draw_box(list, FrameStyle::Single, kMenuFg, kMenuBg, screen.bounds());
  for (std::size_t i = 0; i < menu.items.size(); ++i) {
    const int row = list.top + 1 + static_cast<int>(i);
    const bool chosen = menu_->by_keyboard && i == menu_->item;
    const int fg = chosen ? kMenuChosenFg : kMenuFg;
    const int bg = chosen ? kMenuChosenBg : kMenuBg;
    const Rect line{row, list.left + 1, 1, list.width - 2};
    screen.fill(line, ' ', fg, bg);
    screen.put_text(row, line.left + 1, menu.items[i].caption, fg, bg, line);
  }
}

// --- drawing --------------------------------------------------------------------

void Application::render() {
  const Cell desktop{desktop_fill_, Glyph::None, CellPart::Single, static_cast<std::uint8_t>(desktop_fg_),
                     static_cast<std::uint8_t>(desktop_bg_)};
  screen_.set_margin(desktop);
  screen_.fill(screen_.bounds(), desktop_fill_, desktop_fg_, desktop_bg_);
  Window* active = active_window();
  for (Window* w : z_order_) w->draw(screen_, w == active);
  draw_menu(screen_);
}

void Application::refresh() {
  if (!dirty_ || ended_) return;
  render();
  std::optional<CursorPosition> cursor;
  if (Window* w = active_window(); w && !menu_ && w->focused()) cursor = w->focused()->cursor();
  backend_.present(screen_, cursor);
  dirty_ = false;
}

const CellScreen& Application::screen() {
  if (dirty_ && !ended_) render();
  return screen_;
}

void Application::show_final_message(const std::vector<std::string>& lines) {
  menu_.reset();
  hide_all();
  screen_.set_margin(Cell{});
  screen_.fill(screen_.bounds(), ' ', kWhite, kBlack);
  int row = 0;
  for (const std::string& line : lines) {
    if (row >= kScreenRows) break;
    screen_.put_text(row++, 0, line, kWhite, kBlack, screen_.bounds());
  }
  backend_.present(screen_, std::nullopt);
  dirty_ = false;
  backend_.wait_any_key();
}

}  // namespace tk
