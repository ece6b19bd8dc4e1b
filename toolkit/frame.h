// SPDX-License-Identifier: MIT
#pragma once
// A frame: a card with a caption in its top line that holds controls of its
// own, placed one cell inside its border and hidden with it.

#include <string>

#include "toolkit/control.h"

namespace tk {

struct FrameDesign {
  ControlDesign control;
  std::string caption;
};

class Frame : public Control, public Container {
 public:
  Frame(ControlHost& window, const Container& container, FrameDesign design);
  void draw(CellScreen& screen, Rect clip) const override;

  // As a container: one cell inside it, in its own colours.
  Rect client_rect() const override;
  Rect client_clip() const override { return client_rect().intersect(clip_rect()); }
  int background() const override { return Control::background(); }
  int foreground() const override { return Control::foreground(); }
  bool shows_controls() const override { return shown(); }

 private:
  std::string caption_;
};

}  // namespace tk
