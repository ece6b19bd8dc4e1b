// SPDX-License-Identifier: MIT
#pragma once
// A command button: pressed by Enter or by a click of the left button.

#include <string>

#include "toolkit/control.h"

namespace tk {

struct ButtonDesign {
  ControlDesign control;  // its foreground is the caption's, black unless set
  std::string caption;
  int tab_index = 0;
  bool is_default = false;
};

class CommandButton : public Control {
 public:
  CommandButton(ControlHost& window, const Container& container, ButtonDesign design);
  const std::string& caption() const { return caption_; }
  void set_caption(std::string caption);
  bool is_default() const { return is_default_; }
  bool takes_focus() const override { return shown(); }
  void draw(CellScreen& screen, Rect clip) const override;
  bool handle_key(const Event& e) override;
  void handle_press(const Press& press) override;
  void handle_release(const Event& e, bool inside) override;

 private:
  std::string caption_;
  bool is_default_;
  bool pressed_ = false;
};

}  // namespace tk
