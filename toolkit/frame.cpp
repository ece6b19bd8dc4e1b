// SPDX-License-Identifier: MIT
#include "toolkit/frame.h"

namespace tk {

// Draws the card first and the caption over its top line, and offers the area inside the border to
// its controls.
Frame::Frame(ControlHost& window, const Container& container, FrameDesign d)
    : Control(Kind::Frame, window, container, std::move(d.control), -1), caption_(std::move(d.caption)) {}

Rect Frame::client_rect() const { return inside_box(screen_rect(), FrameStyle::Single); }

void Frame::draw(CellScreen& screen, Rect clip) const {
  const Rect r = screen_rect();
  draw_card(screen, FrameStyle::Single, clip);
  if (!caption_.empty()) {
    // Clipping to the frame's own cells stops a long caption at its right edge.
    screen.put_text(r.top, r.left + 2, caption_, foreground(), background(), r.intersect(clip));
  }
}

}  // namespace tk
