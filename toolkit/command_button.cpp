// SPDX-License-Identifier: MIT
#include "toolkit/command_button.h"

#include "toolkit/text_layout.h"

namespace tk {

CommandButton::CommandButton(ControlHost& window, const Container& container, ButtonDesign d)
    : Control(Kind::CommandButton, window, container, std::move(d.control), d.tab_index),
      caption_(std::move(d.caption)),
      is_default_(d.is_default) {}

void CommandButton::set_caption(std::string caption) {
  caption_ = std::move(caption);
  changed();
}

void CommandButton::draw(CellScreen& screen, Rect clip) const {
  const Rect r = screen_rect();
  // The focused button is marked by a double frame, and so is the default
  // button while the focus is on no other button.
  const Control* focus = window().focused();
  const bool marked =
      has_focus() || (is_default_ && (focus == nullptr || focus->kind() != Kind::CommandButton));
  const FrameStyle frame =
      r.height >= 3 ? (marked ? FrameStyle::Double : FrameStyle::Single) : FrameStyle::None;
  draw_field(screen, frame, clip);
  const Rect area = inside_box(r, frame);
  const int row = area.top + (area.height - 1) / 2;
  screen.put_text(row, centred_column(area.left, area.width, caption_), caption_, foreground(), background(),
                  area.intersect(clip));
}

// Enter presses a button, and the mouse does; a space is no click, so a
// space typed or pasted by mistake presses nothing.
bool CommandButton::handle_key(const Event& e) {
  if (e.key == Key::Enter) {
    click();
    return true;
  }
  return false;
}

void CommandButton::handle_press(const Press& press) { pressed_ = press.button == kLeftButton; }

void CommandButton::handle_release(const Event&, bool inside_button) {
  const bool was_pressed = pressed_;
  pressed_ = false;
  if (was_pressed && inside_button) click();
}

}  // namespace tk
