// SPDX-License-Identifier: MIT
#include "toolkit/window.h"

#include <algorithm>
#include <stdexcept>

#include "text/runtime_error.h"
#include "toolkit/text_layout.h"

namespace tk {

// Holds a window's controls and menus, finds them by name, moves the focus among them and paints
// the whole. Controls are kept in the order they were added: painting runs through that order and
// hit testing runs back through it, so a later control lies on top of an earlier one for both.
// Screen areas are worked out from the window's position at each call rather than stored. Changes
// to the caption, the position or the focus made through the setters end in changed(), which asks
// for a redraw.
std::string folded_name(std::string_view name) {
  std::string folded(name);
  for (char& c : folded) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return folded;
}

namespace {

bool same_name(std::string_view a, std::string_view b) { return folded_name(a) == folded_name(b); }

// Title bar marks: the control box on the left, minimise and maximise on the right.
constexpr std::string_view kControlBox = "[-]";
constexpr std::string_view kSizeMarks = "[v][^]";

// Colours of the title bar of the active window, and of the others.
constexpr int kActiveTitleFg = kBrightWhite, kActiveTitleBg = kBlue;
constexpr int kInactiveTitleFg = kWhite, kInactiveTitleBg = kDarkGrey;
constexpr int kMenuBarFg = kBlack, kMenuBarBg = kWhite;

}  // namespace

// The design's visible flag goes into visible_at_load_ only; visible_ itself starts false.
Window::Window(WindowDesign d)
    : name_(std::move(d.name)),
      caption_(std::move(d.caption)),
      at_(d.at),
      background_(d.background),
      foreground_(d.foreground),
      visible_at_load_(d.visible) {}

void Window::set_caption(std::string caption) {
  caption_ = std::move(caption);
  changed();
}

// No layout has to be redone after a move: client_rect and the bars read at_ each time they are
// asked.
void Window::set_top(int top) {
  at_.top = top;
  changed();
}

void Window::set_left(int left) {
  at_.left = left;
  changed();
}

// The control is built on the heap and the list holds only its pointer, so the returned reference
// stays good when the list grows.
template <typename C, typename D>
C& Window::add_control(D design, Frame* container) {
  // Outside a frame, a control stands in the window itself.
  const Container& holder = container ? static_cast<const Container&>(*container) : *this;
  auto control = std::make_unique<C>(*this, holder, std::move(design));
  C& ref = *control;
  controls_.push_back(std::move(control));
  return ref;
}

CommandButton& Window::add(ButtonDesign design, Frame* container) {
  return add_control<CommandButton>(std::move(design), container);
}
Label& Window::add(LabelDesign design, Frame* container) {
  return add_control<Label>(std::move(design), container);
}
TextBox& Window::add(TextBoxDesign design, Frame* container) {
  return add_control<TextBox>(std::move(design), container);
}
Frame& Window::add(FrameDesign design, Frame* container) {
  return add_control<Frame>(std::move(design), container);
}

MenuTitle& Window::add_menu(std::string name, std::string caption) {
  menus_.push_back({std::move(name), std::move(caption), {}});
  return menus_.back();
}

// Reaches only the controls and menu items that exist when it is called, so they must be added
// first. The search goes on after a match because the elements of an array share one name; a name
// that matches nothing throws, so a misspelling shows at once.
void Window::on_click(std::string_view name, const ClickHandler& handler) {
  bool bound = false;
  for (auto& control : controls_) {
    if (same_name(control->name(), name)) {
      control->set_on_click(handler);
      bound = true;
    }
  }
  for (auto& title : menus_) {
    for (auto& item : title.items) {
      if (same_name(item.name, name)) {
        item.on_click = handler;
        bound = true;
      }
    }
  }
  if (!bound) throw std::logic_error("no control or menu item named " + std::string(name));
}

// Name and index must both match. With elements 0 and 1 under one name, asking for 2, or for the
// default -1, gives error 340; a name no control has gives 424.
Control& Window::control(std::string_view name, int index) const {
  bool name_exists = false;
  for (const auto& control : controls_) {
    if (!same_name(control->name(), name)) continue;
    if (control->index() == index) return *control;
    name_exists = true;
  }
  if (name_exists) {
    throw mokisaru::RuntimeError(340, "コントロール配列の要素が存在しません",
                                 std::string(name) + "(" + std::to_string(index) + ")");
  }
  throw mokisaru::RuntimeError(424, "オブジェクトが必要です", std::string(name));
}

template <typename C>
C& Window::typed(std::string_view name, int index, const char* kind) const {
  // The local variable hides the method of the same name even in its own initialiser, hence
  // this->. The lookup throws its own errors first, so a null here means only that the control is
  // of another type.
  auto* control = dynamic_cast<C*>(&this->control(name, index));
  if (!control) {
    throw mokisaru::RuntimeError(438, "オブジェクトでサポートされていないプロパティまたはメソッドです",
                                 std::string(name) + " is no " + kind);
  }
  return *control;
}

CommandButton& Window::button(std::string_view name, int index) const {
  return typed<CommandButton>(name, index, "command button");
}
Label& Window::label(std::string_view name, int index) const { return typed<Label>(name, index, "label"); }
TextBox& Window::text_box(std::string_view name, int index) const {
  return typed<TextBox>(name, index, "text box");
}
Frame& Window::frame(std::string_view name, int index) const { return typed<Frame>(name, index, "frame"); }

std::vector<Control*> Window::focus_order() const {
  std::vector<Control*> order;
  for (const auto& control : controls_) {
    if (control->takes_focus()) order.push_back(control.get());
  }
  // The sort must be stable: controls with equal tab indexes keep the order they were added in.
  std::stable_sort(order.begin(), order.end(),
                   [](const Control* a, const Control* b) { return a->tab_index() < b->tab_index(); });
  return order;
}

void Window::set_focus(Control& control) {
  // A control that cannot take the focus (hidden) leaves it where it is.
  if (&control.window() != this || !control.takes_focus()) return;
  focused_ = &control;
  changed();
}

void Window::focus_next(int direction) {
  const auto order = focus_order();
  // Leaving here also keeps n from being zero in the remainders below.
  if (order.empty()) {
    focused_ = nullptr;
    return;
  }
  const auto current = std::find(order.begin(), order.end(), focused_);
  const auto n = static_cast<long>(order.size());
  long next = 0;
  if (current != order.end()) {
    // Adding n keeps the sum positive when going backwards: from position 0 of 3 with direction
    // -1, (0 - 1 + 3) % 3 gives 2, the last.
    next = ((current - order.begin()) + direction % n + n) % n;
  } else if (focused_ != nullptr) {
    // The focused control has just gone: the next one in tab order takes over.
    const int tab = focused_->tab_index();
    // The order is sorted, so the first larger tab index is the nearest. If 2 has gone from 0, 1,
    // 4, the focus goes to 4; past the largest it wraps to the first.
    const auto after =
        std::find_if(order.begin(), order.end(), [&](Control* c) { return c->tab_index() > tab; });
    next = after == order.end() ? 0 : after - order.begin();
  } else {
    // With no focus before, going forward enters at the first control and going back at the last.
    next = direction >= 0 ? 0 : n - 1;
  }
  focused_ = order[static_cast<std::size_t>(next)];
  changed();
}

// Unlike focus_next, this falls back to the start of the tab order, not to the lost control's
// neighbour, and it does not call changed().
void Window::ensure_focus() {
  if (focused_ != nullptr && focused_->takes_focus()) return;
  const auto order = focus_order();
  focused_ = order.empty() ? nullptr : order.front();
}

// The title bar stands on the top border row, so the borders cost two rows in all and a menu bar
// one more. A 10 by 40 window at row 2, column 5 with a menu gives row 4, column 6, 7 rows, 38
// columns.
Rect Window::client_rect() const {
  const int menu_rows = has_menu_bar() ? 1 : 0;
  return {at_.top + 1 + menu_rows, at_.left + 1, at_.height - 2 - menu_rows, at_.width - 2};
}

// Each title is its caption with a blank on either side. In a window at column 0, a first caption
// 4 columns wide takes columns 1 to 6 and the second title begins at 7. The title must be a valid
// index into menus_.
Rect Window::menu_title_rect(std::size_t title) const {
  int col = at_.left + 1;
  for (std::size_t i = 0; i < title; ++i) col += display_width(menus_[i].caption) + 2;
  return {menu_bar_row(), col, 1, display_width(menus_[title].caption) + 2};
}

void Window::draw_title_bar(CellScreen& screen, bool active) const {
  const int fg = active ? kActiveTitleFg : kInactiveTitleFg;
  const int bg = active ? kActiveTitleBg : kInactiveTitleBg;
  const Rect bar{at_.top, at_.left, 1, at_.width};
  screen.fill(bar, ' ', fg, bg);
  screen.put_text(bar.top, bar.left + 1, kControlBox, fg, bg, bar);
  const int marks_col = bar.right() - 1 - display_width(kSizeMarks);
  screen.put_text(bar.top, marks_col, kSizeMarks, fg, bg, bar);
  // The caption is centred between the marks.
  const int space_left = bar.left + 1 + display_width(kControlBox) + 1;
  // One column stays blank at each end. With the bar at column 0 and the marks at 33, the area
  // starts at 5 and is 27 wide, ending at 31.
  const Rect caption_area{bar.top, space_left, 1, marks_col - 1 - space_left};
  screen.put_text(bar.top, centred_column(caption_area.left, caption_area.width, caption_), caption_, fg, bg,
                  caption_area);
}

void Window::draw_menu_bar(CellScreen& screen) const {
  const Rect bar{menu_bar_row(), at_.left + 1, 1, at_.width - 2};
  screen.fill(bar, ' ', kMenuBarFg, kMenuBarBg);
  for (std::size_t i = 0; i < menus_.size(); ++i) {
    const Rect r = menu_title_rect(i);
    screen.put_text(r.top, r.left + 1, menus_[i].caption, kMenuBarFg, kMenuBarBg, bar);
  }
}

void Window::draw(CellScreen& screen, bool active) const {
  const Rect r = rect();
  screen.fill(r, ' ', foreground_, background_);
  screen.draw_box(r, FrameStyle::Single, foreground_, background_, r);
  // Must follow draw_box, since the title bar is painted over the box's top row.
  draw_title_bar(screen, active);
  if (has_menu_bar()) draw_menu_bar(screen);
  for (const auto& control : controls_) {
    if (control->shown()) control->draw(screen, control->clip_rect());
  }
}

Control* Window::control_at(int row, int col) const {
  Control* frame_hit = nullptr;
  for (auto it = controls_.rbegin(); it != controls_.rend(); ++it) {
    Control& c = **it;
    // Only the part of a control inside its clip area can be hit.
    if (!c.shown() || !c.screen_rect().intersect(c.clip_rect()).contains(row, col)) continue;
    if (c.kind() != Control::Kind::Frame) return &c;
    // A frame covers the controls inside it, so it is only remembered while the search goes on for
    // another kind of control. Walking backwards, the first one met is the last added, and later
    // finds do not replace it.
    if (frame_hit == nullptr) frame_hit = &c;
  }
  return frame_hit;
}

}  // namespace tk
