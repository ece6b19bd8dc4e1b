// SPDX-License-Identifier: MIT
#pragma once
// A text box: Shift-JIS text typed, pasted and scrolled, on one line or
// wrapped on several.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

#include "toolkit/control.h"
#include "toolkit/text_layout.h"

namespace tk {

struct TextBoxDesign {
  ControlDesign control;
  std::string text;
  FrameStyle frame = FrameStyle::None;
  bool multi_line = false;
  int tab_index = 0;
};

class TextBox : public Control {
 public:
  static constexpr std::size_t kMaxBytes = 32767;

  TextBox(ControlHost& window, const Container& container, TextBoxDesign design);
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

}  // namespace tk
