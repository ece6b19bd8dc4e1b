// SPDX-License-Identifier: MIT
#pragma once
// A window (form): a frame with caption, control box, minimise and maximise
// marks, an optional one-row menu bar, and its controls.

#include <deque>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "toolkit/command_button.h"
#include "toolkit/control.h"
#include "toolkit/frame.h"
#include "toolkit/label.h"
#include "toolkit/text_box.h"

namespace tk {

// Windows, controls and menu items are found by name with letter case
// ignored: the form in which names are compared.
std::string folded_name(std::string_view name);

struct WindowDesign {
  std::string name;
  std::string caption;
  Geometry at;
  int background = kWhite;
  int foreground = kBlack;
  bool visible = false;  // shown as soon as it is loaded
};

struct MenuItem {
  std::string name;
  int index = -1;
  std::string caption;
  ClickHandler on_click;
};

struct MenuTitle {
  std::string name;
  std::string caption;
  std::vector<MenuItem> items;
  MenuTitle& add_item(std::string item_name, int item_index, std::string item_caption) {
    items.push_back({std::move(item_name), item_index, std::move(item_caption), {}});
    return *this;
  }
};

class Window : public ControlHost {
 public:
  explicit Window(WindowDesign design);
  // A program's window may be a class of its own that holds its controls.
  virtual ~Window() = default;
  Window(const Window&) = delete;
  Window& operator=(const Window&) = delete;

  const std::string& name() const { return name_; }
  const std::string& caption() const { return caption_; }
  void set_caption(std::string caption);
  int top() const { return at_.top; }
  int left() const { return at_.left; }
  int height() const { return at_.height; }
  int width() const { return at_.width; }
  void set_top(int top);
  void set_left(int left);
  Rect rect() const { return {at_.top, at_.left, at_.height, at_.width}; }
  int background() const override { return background_; }
  int foreground() const override { return foreground_; }
  bool visible() const { return visible_; }
  bool visible_at_load() const { return visible_at_load_; }

  // Design: controls are added in the window's constructor code; a control
  // inside a frame names the frame as its container.
  CommandButton& add(ButtonDesign design, Frame* container = nullptr);
  Label& add(LabelDesign design, Frame* container = nullptr);
  TextBox& add(TextBoxDesign design, Frame* container = nullptr);
  Frame& add(FrameDesign design, Frame* container = nullptr);
  MenuTitle& add_menu(std::string name, std::string caption);
  bool has_menu_bar() const { return !menus_.empty(); }
  const std::deque<MenuTitle>& menus() const { return menus_; }

  // Binds a click handler to every control or menu item of that name (all
  // elements of an array share it and receive their index).
  void on_click(std::string_view name, const ClickHandler& handler);
  std::function<void(Window&)> on_load;
  // A key the focused control left unused comes here before the window's
  // own keys (Tab, the arrows, Enter); returns whether it was used.
  std::function<bool(const Event&)> on_key;
  // Told of every change that needs the screen drawn again; set by whoever
  // shows the window (the application, when it loads it).
  std::function<void()> on_change;
  void changed() const override {
    if (on_change) on_change();
  }

  // Controls by name, letter case ignored; `index` picks an array element.
  // A name or element that does not exist is a run-time error.
  Control& control(std::string_view name, int index = -1) const;
  CommandButton& button(std::string_view name, int index = -1) const;
  Label& label(std::string_view name, int index = -1) const;
  TextBox& text_box(std::string_view name, int index = -1) const;
  Frame& frame(std::string_view name, int index = -1) const;

  // Focus: the control that has it, or gets it when the window is shown.
  Control* focused() const override { return focused_; }
  void set_focus(Control& control);
  void focus_next(int direction) override;
  // Gives the focus to the first focusable control when the focused one can
  // no longer take it.
  void ensure_focus();

  // The area controls are placed in, relative to the screen.
  Rect client_rect() const override;
  Rect client_clip() const override { return client_rect(); }
  // Whether the window itself is shown is the application's business.
  bool shows_controls() const override { return true; }
  // The menu bar row and where each title stands on it (screen columns).
  int menu_bar_row() const { return at_.top + 1; }
  Rect menu_title_rect(std::size_t title) const;

  void draw(CellScreen& screen, bool active) const;
  // The topmost shown control under a screen cell, frames last.
  Control* control_at(int row, int col) const;
  const std::vector<std::unique_ptr<Control>>& controls() const { return controls_; }

 private:
  friend class Application;
  template <typename C, typename D>
  C& add_control(D design, Frame* container);
  template <typename C>
  C& typed(std::string_view name, int index, const char* kind) const;
  std::vector<Control*> focus_order() const;
  void draw_title_bar(CellScreen& screen, bool active) const;
  void draw_menu_bar(CellScreen& screen) const;

  std::string name_;
  std::string caption_;
  Geometry at_;
  int background_, foreground_;
  bool visible_at_load_;
  bool visible_ = false;
  std::vector<std::unique_ptr<Control>> controls_;
  std::deque<MenuTitle> menus_;  // titles stay put while more are added
  Control* focused_ = nullptr;
};

}  // namespace tk
