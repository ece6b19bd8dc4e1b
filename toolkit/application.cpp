// SPDX-License-Identifier: MIT
#include "toolkit/application.h"

#include <algorithm>
#include <stdexcept>

#include "toolkit/text_layout.h"

namespace tk {

namespace {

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

Application::Application(Backend& backend, Clock& clock)
    : backend_(backend), clock_(clock), menu_bar_([this] { dirty_ = true; }) {}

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
  while (w.visible() && !ended_) dispatch(next_event());
}

void Application::hide(Window& w) {
  if (!w.visible_) return;
  w.visible_ = false;
  std::erase(z_order_, &w);
  menu_bar_.close_on(w);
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

void Application::set_content_area(Rect area) {
  screen_.set_content(area);
  menu_bar_.keep_within(screen_.content());
  dirty_ = true;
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
  while (!ended_) dispatch(next_event());
  return exit_status_;
}

void Application::dispatch(const Event& event) {
  switch (event.type) {
    case Event::Type::Break: throw BreakRequested{};
    case Event::Type::Terminate: throw TerminateRequested{event.signal};
    default: break;
  }
  // Every press counts towards a double click, whatever takes it.
  const bool double_click = event.type == Event::Type::MousePress && second_of_double_click(event);
  // An open menu lies over every window: it is asked first.
  if (!menu_bar_.handle(event)) {
    switch (event.type) {
      case Event::Type::Key: dispatch_key(event); break;
      case Event::Type::MousePress: dispatch_press(event, double_click); break;
      case Event::Type::MouseRelease: dispatch_release(event); break;
      case Event::Type::MouseWheel: dispatch_wheel(event); break;
      case Event::Type::Paste: dispatch_paste(event); break;
      default: break;
    }
  }
  refresh_unless_input_waits();
}

void Application::dispatch_key(const Event& event) {
  Window* w = active_window();
  if (w == nullptr) return;
  if (menu_bar_.open_by_key(*w, event)) return;
  w->ensure_focus();
  Control* focused = w->focused();
  if (focused && focused->handle_key(event)) return;
  if (w->on_key && w->on_key(event)) return;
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

// As window systems have it, one last press for the whole screen: a press
// on the same cell soon after it is the second of a double click, a press
// anywhere else in between makes the next one a fresh click, and so does a
// double click just made.
bool Application::second_of_double_click(const Event& press) {
  const double since = last_press_ ? press.time - last_press_->time : -1;
  const bool second = last_press_ && press.row == last_press_->row && press.col == last_press_->col &&
                      since >= 0 && since < kDoubleClickSeconds;
  if (second) {
    last_press_.reset();
  } else {
    last_press_ = LastPress{press.time, press.row, press.col};
  }
  return second;
}

Window* Application::window_at(int row, int col) const {
  for (auto it = z_order_.rbegin(); it != z_order_.rend(); ++it) {
    if ((*it)->rect().contains(row, col)) return *it;
  }
  return nullptr;
}

Window* Application::input_window_at(int row, int col) const {
  Window* w = window_at(row, col);
  // While a modal window is shown, no other window takes input.
  if (w == nullptr || (!modal_stack_.empty() && w != active_window())) return nullptr;
  return w;
}

void Application::bring_to_front(Window& w) {
  const auto it = std::find(z_order_.begin(), z_order_.end(), &w);
  if (it == z_order_.end() || it + 1 == z_order_.end()) return;
  z_order_.erase(it);
  z_order_.push_back(&w);
  dirty_ = true;
}

void Application::dispatch_press(const Event& event, bool double_click) {
  mouse_capture_ = nullptr;
  Window* w = input_window_at(event.row, event.col);
  if (w == nullptr) return;
  bring_to_front(*w);
  if (menu_bar_.open_by_press(*w, event)) return;
  Control* control = w->control_at(event.row, event.col);
  if (control == nullptr) return;
  if (control->takes_focus()) w->set_focus(*control);
  const Rect r = control->screen_rect();
  mouse_capture_ = control;
  control->handle_press({event.row - r.top, event.col - r.left, event.button, double_click});
  dirty_ = true;
}

void Application::dispatch_release(const Event& event) {
  Control* control = mouse_capture_;
  mouse_capture_ = nullptr;
  if (control == nullptr) return;
  // Only shown windows are found under the release, so the control's is one.
  const bool inside = control->shown() && window_at(event.row, event.col) == &control->window() &&
                      control->screen_rect().contains(event.row, event.col);
  control->handle_release(event, inside);
  dirty_ = true;
}

// The wheel turns the control under the pointer, leaving the focus and the
// order of the windows as they are.
void Application::dispatch_wheel(const Event& event) {
  const Window* w = input_window_at(event.row, event.col);
  if (w == nullptr) return;
  if (Control* control = w->control_at(event.row, event.col)) control->handle_wheel(event.wheel);
}

// --- drawing --------------------------------------------------------------------

void Application::render() {
  const Cell desktop{desktop_fill_, Glyph::None, CellPart::Single, static_cast<std::uint8_t>(desktop_fg_),
                     static_cast<std::uint8_t>(desktop_bg_)};
  screen_.set_margin(desktop);
  screen_.fill(screen_.bounds(), desktop_fill_, desktop_fg_, desktop_bg_);
  Window* active = active_window();
  for (Window* w : z_order_) w->draw(screen_, w == active);
  menu_bar_.draw(screen_);
}

void Application::refresh() {
  if (!dirty_ || ended_) return;
  render();
  std::optional<CursorPosition> cursor;
  if (Window* w = active_window(); w && !menu_bar_.is_open() && w->focused()) cursor = w->focused()->cursor();
  backend_.present(screen_, cursor);
  dirty_ = false;
}

// Keys that come faster than frames are drawn, as an unbracketed paste
// brings them, cost one frame for the lot rather than one each.
void Application::refresh_unless_input_waits() {
  if (!backend_.events_waiting()) refresh();
}

Event Application::next_event() {
  if (!backend_.events_waiting()) {
    refresh();
    if (idle_handler_) idle_handler_();
  }
  return backend_.wait_event();
}

const CellScreen& Application::screen() {
  if (dirty_ && !ended_) render();
  return screen_;
}

void Application::show_final_message(const std::vector<std::string>& lines) {
  menu_bar_.close();
  hide_all();
  screen_.set_margin(Cell{});
  screen_.fill(screen_.bounds(), ' ', kWhite, kBlack);
  const Rect area = screen_.content();
  int row = area.top, widest = 0;
  for (const std::string& line : lines) {
    if (row >= area.bottom()) break;
    const int end = screen_.put_text(row++, area.left, line, kWhite, kBlack, area);
    widest = std::max(widest, std::min(end, area.right()) - area.left);
  }
  // The message is all there is to see now: a terminal too small for the
  // windows still shows it, wherever it holds its lines.
  screen_.set_content({area.top, area.left, row - area.top, widest});
  backend_.present(screen_, std::nullopt);
  dirty_ = false;
  // A terminate request ends the program here too, by its signal.
  const Event answer = backend_.wait_any_key();
  if (answer.type == Event::Type::Terminate) throw TerminateRequested{answer.signal};
}

}  // namespace tk
