// SPDX-License-Identifier: MIT
#include "toolkit/control.h"

namespace tk {

// Places a control by adding its stored offset to its container's client area on each call, so it
// follows wherever that area stands. Changes of colour or visibility end by telling the window to
// repaint. Focus is not stored here: the window holds it, and the control compares itself with the
// answer.
Control::Control(Kind kind, ControlHost& window, const Container& container, ControlDesign design,
                 int tab_index)
    : kind_(kind),
      window_(&window),
      container_(&container),
      name_(std::move(design.name)),
      index_(design.index),
      at_(design.at),
      background_(design.background),
      foreground_(design.foreground),
      tab_index_(tab_index) {}

Rect Control::screen_rect() const {
  const Rect base = container_->client_rect();
  return {base.top + at_.top, base.left + at_.left, at_.height, at_.width};
}

void Control::set_background(int colour) {
  // Only the low four bits are kept, so 16 becomes 0 and -1 becomes 15.
  background_ = colour & 15;
  changed();
}

void Control::set_foreground(int colour) {
  foreground_ = colour & 15;
  changed();
}

void Control::set_visible(bool visible) {
  if (visible_ == visible) return;
  // Read before the flag changes, because hiding can affect which control the window reports as
  // focused.
  const bool had_focus = has_focus();
  visible_ = visible;
  if (had_focus) window_->focus_next(1);
  changed();
}

bool Control::has_focus() const { return window_->focused() == this; }

void Control::click() {
  // Without a handler a click does nothing; a control outside an array passes -1.
  if (on_click_) on_click_(index_);
}

void Control::draw_card(CellScreen& screen, FrameStyle frame, Rect clip) const {
  const Rect r = screen_rect();
  screen.fill(r.intersect(clip), ' ', foreground_, background_);
  screen.draw_box(r, frame, foreground_, background_, clip);
}

void Control::draw_field(CellScreen& screen, FrameStyle frame, Rect clip) const {
  const Rect r = screen_rect();
  screen.fill(inside_box(r, frame).intersect(clip), ' ', foreground_, background_);
  screen.draw_box(r, frame, container_->foreground(), container_->background(), clip);
}

}  // namespace tk
