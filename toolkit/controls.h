// SPDX-License-Identifier: MIT
#pragma once
// Controls of a window: command buttons, labels, text boxes and frames. A
// control's position is in cells relative to its container's client area
// (the window's, or a frame's one cell inside its border).

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "toolkit/cell_screen.h"
#include "toolkit/event.h"
#include "toolkit/text_layout.h"

namespace tk {

class Window;
class Frame;

enum class Align { Left, Center };

struct Geometry {
  int top = 0, left = 0, height = 1, width = 1;
};

struct ButtonDesign {
  std::string name;
  int index = -1;  // element of a control array, or -1
  Geometry at;
  int background = kWhite;
  std::string caption;
  int tab_index = 0;
  bool is_default = false;
};

struct LabelDesign {
  std::string name;
  int index = -1;
  Geometry at;
  int background = kWhite;
  int foreground = kBlack;
  std::string caption;
  FrameStyle frame = FrameStyle::None;
  Align align = Align::Left;
  bool auto_size = false;  // width follows the caption's byte length
};

struct TextBoxDesign {
  std::string name;
  int index = -1;
  Geometry at;
  int background = kWhite;
  int foreground = kBlack;
  std::string text;
  FrameStyle frame = FrameStyle::None;
  bool multi_line = false;
  int tab_index = 0;
};

struct FrameDesign {
  std::string name;
  int index = -1;
  Geometry at;
  int background = kWhite;
  int foreground = kBlack;
  std::string caption;
};

using ClickHandler = std::function<void(int index)>;

// A mouse press as the control under it is told of it.
struct Press {
  int row = 0, col = 0;  // the cell pressed, relative to the control
  int button = kLeftButton;
  bool second_of_double_click = false;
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
  Window& window() const { return *window_; }
  Frame* container() const { return container_; }

  int top() const { return at_.top; }
  int left() const { return at_.left; }
  int height() const { return at_.height; }
  int width() const { return at_.width; }
  // The control's cells on the screen, given where its window stands.
  Rect screen_rect() const;

  int background() const { return background_; }
  int foreground() const { return foreground_; }
  void set_background(int colour);
  void set_foreground(int colour);

  bool visible() const { return visible_; }
  void set_visible(bool visible);
  // Visible, and so are all its containers.
  bool shown() const;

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
  Control(Kind kind, Window& window, Frame* container, std::string name, int index, Geometry at,
          int background, int foreground, int tab_index);
  void set_width(int width) { at_.width = width; }
  void changed() const;

 private:
  Kind kind_;
  Window* window_;
  Frame* container_;
  std::string name_;
  int index_;
  Geometry at_;
  int background_, foreground_;
  bool visible_ = true;
  int tab_index_;
  ClickHandler on_click_;
};

class CommandButton : public Control {
 public:
  CommandButton(Window& window, Frame* container, ButtonDesign design);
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

class Label : public Control {
 public:
  Label(Window& window, Frame* container, LabelDesign design);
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

class TextBox : public Control {
 public:
  static constexpr std::size_t kMaxBytes = 32767;

  TextBox(Window& window, Frame* container, TextBoxDesign design);
  const std::string& text() const { return text_; }
  // Text beyond kMaxBytes is cut at the last whole character before it.
  void set_text(std::string text);
  bool takes_focus() const override { return shown(); }
  void draw(CellScreen& screen, Rect clip) const override;
  bool handle_key(const Event& e) override;
  bool handle_paste(std::string_view text) override;
  void handle_press(const Press& press) override;
  void handle_wheel(int notches) override;
  std::optional<CursorPosition> cursor() const override;

  // The caret's byte offset in the text, for tests.
  std::size_t caret() const { return caret_; }

 private:
  Rect inner() const;  // the text area, relative to the control
  void insert(std::string_view bytes);
  void erase(std::size_t pos, std::size_t bytes);
  void erase_before_caret();
  void erase_at_caret();
  std::size_t position_before_caret() const;
  LineSpan caret_line() const;
  int caret_column() const;  // in the caret's wrapped line
  void move_caret_by_chars(int delta);
  void move_caret_by_lines(int delta);
  void move_caret_to_line(std::size_t line);
  void move_caret_to_line_edge(bool end);
  void scroll_to_caret();
  int page_lines() const;
  void scroll_by(int lines);

  std::string text_;
  FrameStyle frame_;
  bool multi_line_;
  WrappedLines lines_;  // of text_, at the text area's width
  std::size_t caret_ = 0;
  int first_row_ = 0;     // multi-line: first wrapped line on display
  int first_column_ = 0;  // single line: first column on display
};

class Frame : public Control {
 public:
  Frame(Window& window, Frame* container, FrameDesign design);
  // The area its controls are placed in, on the screen: one cell inside it.
  Rect client_rect() const;
  void draw(CellScreen& screen, Rect clip) const override;

 private:
  std::string caption_;
};

}  // namespace tk
