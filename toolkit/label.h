// SPDX-License-Identifier: MIT
#pragma once
// A label: a caption on a card, which a click of either button clicks.

#include <string>

#include "toolkit/control.h"

namespace tk {

enum class Align { Left, Center };

struct LabelDesign {
  ControlDesign control;
  std::string caption;
  FrameStyle frame = FrameStyle::None;
  Align align = Align::Left;
  bool auto_size = false;  // width follows the caption's byte length
};

class Label : public Control {
 public:
  Label(ControlHost& window, const Container& container, LabelDesign design);
  const std::string& caption() const { return caption_; }
  void set_caption(std::string caption);
  void draw(CellScreen& screen, Rect clip) const override;
  void handle_press(const Press& press) override;
  void handle_release(const Event& e, bool inside) override;

 private:
  void fit_to_caption();

  std::string caption_;
  FrameStyle frame_;
  Align align_;
  bool auto_size_;
  bool pressed_ = false;  // by a press that can click: not a double click's second
};

}  // namespace tk
