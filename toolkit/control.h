// SPDX-License-Identifier: MIT
#pragma once
// What every control of a window is: a name, a place, two colours, the
// focus and the mouse; and what it asks of the window and the frame it
// stands in. A control's position is in cells relative to its container's
// client area (the window's, or a frame's one cell inside its border).

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "toolkit/cell_screen.h"
#include "toolkit/event.h"

namespace tk {

class Control;

struct Geometry {
  int top = 0, left = 0, height = 1, width = 1;
};

// What every control's design names; each kind's design holds it as its
// `control`.
struct ControlDesign {
  std::string name;
  int index = -1;  // element of a control array, or -1
  Geometry at;
  int background = kWhite;
  int foreground = kBlack;
};

using ClickHandler = std::function<void(int index)>;

// A mouse press as the control under it is told of it.
struct Press {
  int row = 0, col = 0;  // the cell pressed, relative to the control
  int button = kLeftButton;
  bool second_of_double_click = false;
};

// What holds controls: a window, or a frame inside it.
class Container {
 public:
  // Where its controls are placed, on the screen.
  virtual Rect client_rect() const = 0;
  // The part of its client area that can be seen: within its own
  // container's, where its controls are cut off.
  virtual Rect client_clip() const = 0;
  // The surface its controls stand on.
  virtual int background() const = 0;
  virtual int foreground() const = 0;
  // Whether its controls can be seen at all (a hidden frame hides them).
  virtual bool shows_controls() const = 0;

 protected:
  ~Container() = default;
};

// What a control asks of its window, beyond a place to stand: the focus,
// and a repaint when it changes.
class ControlHost : public Container {
 public:
  // The control that has the focus, or gets it when the window is shown.
  virtual const Control* focused() const = 0;
  virtual void focus_next(int direction) = 0;
  // Tells whoever shows the window that it needs drawing again.
  virtual void changed() const = 0;

 protected:
  ~ControlHost() = default;
};

class Control {
 public:
  enum class Kind { CommandButton, Label, TextBox, Frame };

  virtual ~Control() = default;
  Control(const Control&) = delete;
  Control& operator=(const Control&) = delete;

  Kind kind() const { return kind_; }
  const std::string& name() const { return name_; }
  int index() const { return index_; }
  const ControlHost& window() const { return *window_; }

  int top() const { return at_.top; }
  int left() const { return at_.left; }
  int height() const { return at_.height; }
  int width() const { return at_.width; }
  // The control's cells on the screen, given where its window stands.
  Rect screen_rect() const;
  // Where it is cut off on the screen.
  Rect clip_rect() const { return container_->client_clip(); }

  int background() const { return background_; }
  int foreground() const { return foreground_; }
  void set_background(int colour);
  void set_foreground(int colour);

  bool visible() const { return visible_; }
  void set_visible(bool visible);
  // Visible, and so are all its containers.
  bool shown() const { return visible_ && container_->shows_controls(); }

  int tab_index() const { return tab_index_; }
  virtual bool takes_focus() const { return false; }
  bool has_focus() const;

  void set_on_click(ClickHandler handler) { on_click_ = std::move(handler); }
  void click();

  virtual void draw(CellScreen& screen, Rect clip) const = 0;
  // Returns whether the key was used.
  virtual bool handle_key(const Event&) { return false; }
  // Pasted text (line breaks as CR); returns whether the control took it.
  virtual bool handle_paste(std::string_view) { return false; }
  // Mouse press inside the control, and the release that ends it anywhere.
  virtual void handle_press(const Press&) {}
  virtual void handle_release(const Event&, bool /*inside*/) {}
  // Notches of the mouse wheel over the control: -1 up, +1 down.
  virtual void handle_wheel(int /*notches*/) {}
  // Where the terminal cursor goes while the control has the focus.
  virtual std::optional<CursorPosition> cursor() const { return std::nullopt; }

 protected:
  Control(Kind kind, ControlHost& window, const Container& container, ControlDesign design, int tab_index);
  void set_width(int width) { at_.width = width; }
  void changed() const { window_->changed(); }
  // Labels and frames are cards: their lines are drawn in their own colours.
  void draw_card(CellScreen& screen, FrameStyle frame, Rect clip) const;
  // Buttons and text boxes are fields: their lines belong to the surface
  // they stand on and take its colours, so a change of the field's own
  // colours repaints only its inside.
  void draw_field(CellScreen& screen, FrameStyle frame, Rect clip) const;

 private:
  Kind kind_;
  ControlHost* window_;
  const Container* container_;
  std::string name_;
  int index_;
  Geometry at_;
  int background_, foreground_;
  bool visible_ = true;
  int tab_index_;
  ClickHandler on_click_;
};

}  // namespace tk
