// SPDX-License-Identifier: MIT
#include "toolkit/label.h"

#include "toolkit/text_layout.h"

namespace tk {

// Draws a caption on a card, refits the width whenever an auto-sized caption is set, and makes a
// click from a press and release of the left or right button.
Label::Label(ControlHost& window, const Container& container, LabelDesign d)
    : Control(Kind::Label, window, container, std::move(d.control), -1),
      caption_(std::move(d.caption)),
      frame_(d.frame),
      align_(d.align),
      auto_size_(d.auto_size) {
  fit_to_caption();
}

void Label::set_caption(std::string caption) {
  caption_ = std::move(caption);
  fit_to_caption();
  changed();
}

void Label::fit_to_caption() {
  if (!auto_size_) return;
  const int border = frame_ == FrameStyle::None ? 0 : 2;
  // One column per byte plus the border: 6 bytes in a single frame give width 8, an empty caption
  // gives 2.
  set_width(static_cast<int>(caption_.size()) + border);
}

void Label::draw(CellScreen& screen, Rect clip) const {
  draw_card(screen, frame_, clip);
  const Rect area = inside_box(screen_rect(), frame_);
  const int col = align_ == Align::Center ? centred_column(area.left, area.width, caption_) : area.left;
  screen.put_text(area.top, col, caption_, foreground(), background(), area.intersect(clip));
}

// The second press of a double click gives no second click.
void Label::handle_press(const Press& press) {
  pressed_ = (press.button == kLeftButton || press.button == kRightButton) && !press.second_of_double_click;
}

void Label::handle_release(const Event&, bool inside_label) {
  const bool clicks = pressed_ && inside_label;
  // Cleared wherever the release falls, so a press dragged off the label cannot combine with a
  // later release.
  pressed_ = false;
  if (clicks) click();
}

}  // namespace tk
