// SPDX-License-Identifier: MIT
#include "toolkit/text_box.h"

#include <algorithm>

#include "text/sjis.h"

namespace tk {

namespace {

// Lines the wheel scrolls a text box by, a notch.
constexpr int kLinesPerNotch = 3;

// The byte in a line that lies nearest to a column, on a character start.
std::size_t offset_at_column(std::string_view text, const LineSpan& span, int column) {
  // A character's byte length is also its width in columns here. One that would pass the column is
  // not entered: with two double-byte characters and column 3, the first brings col to 2, the
  // second would make 4, so the result is offset 2. A column beyond the line gives its end.
  std::size_t pos = span.begin;
  int col = 0;
  while (pos < span.end) {
    const std::size_t n = display_char_length(text, pos);
    if (col + static_cast<int>(n) > column) break;
    col += static_cast<int>(n);
    pos += n;
  }
  return pos;
}

}  // namespace

// inner() reads frame_, so frame_ has to be initialised before lines_ takes its width from it. The
// text goes in last, through set_text, which applies the size limit.
TextBox::TextBox(ControlHost& window, const Container& container, TextBoxDesign d)
    : Control(Kind::TextBox, window, container, std::move(d.control), d.tab_index),
      frame_(d.frame),
      multi_line_(d.multi_line),
      lines_({}, inner().width) {
  set_text(std::move(d.text));
}

void TextBox::set_text(std::string text) {
  // Cuts on a character boundary, so a double-byte character is never split. From here on text_
  // stays within kMaxBytes, which handle_paste relies on.
  if (text.size() > kMaxBytes) text.resize(sjis::whole_chars_prefix(text, kMaxBytes));
  text_ = std::move(text);
  lines_.reset(text_);
  caret_ = 0;
  first_row_ = 0;
  first_column_ = 0;
  changed();
}

Rect TextBox::inner() const {
  const Rect r = inside_box({0, 0, height(), width()}, frame_);
  // Measured from the control's own corner. The width is at least 1 so that lines can be laid out,
  // but the height may be 0, which cursor() and scroll_by() check for.
  return {r.top, r.left, std::max(0, r.height), std::max(1, r.width)};
}

void TextBox::draw(CellScreen& screen, Rect clip) const {
  const Rect r = screen_rect();
  draw_field(screen, frame_, clip);
  const Rect in = inner();
  const Rect area{r.top + in.top, r.left + in.left, in.height, in.width};
  const Rect text_clip = area.intersect(clip);
  // The whole text is drawn, shifted left by the scrolled columns; the clip hides what lies
  // outside the field.
  if (!multi_line_) {
    screen.put_text(area.top, area.left - first_column_, text_, foreground(), background(), text_clip);
    return;
  }
  for (int row = 0; row < in.height; ++row) {
    const auto line = static_cast<std::size_t>(first_row_ + row);
    if (line >= lines_.count()) break;
    const LineSpan span = lines_[line];
    screen.put_text(area.top + row, area.left,
                    std::string_view(text_).substr(span.begin, span.end - span.begin), foreground(),
                    background(), text_clip);
  }
}

LineSpan TextBox::caret_line() const { return lines_[lines_.line_of(caret_)]; }

int TextBox::caret_column() const {
  const LineSpan line = caret_line();
  return display_width(std::string_view(text_).substr(line.begin, caret_ - line.begin));
}

// Gives nothing when the caret is scrolled out of view, as well as when it stands just past the
// last column: in a field 10 wide, column 10 is outside.
std::optional<CursorPosition> TextBox::cursor() const {
  const Rect r = screen_rect();
  const Rect in = inner();
  if (in.height <= 0) return std::nullopt;
  int row = 0;
  int col = 0;
  if (multi_line_) {
    row = static_cast<int>(lines_.line_of(caret_)) - first_row_;
    col = caret_column();
  } else {
    col = display_width(std::string_view(text_).substr(0, caret_)) - first_column_;
  }
  if (row < 0 || row >= in.height || col < 0 || col >= in.width) return std::nullopt;
  return CursorPosition{r.top + in.top + row, r.left + in.left + col};
}

void TextBox::scroll_to_caret() {
  const Rect in = inner();
  if (multi_line_) {
    const int line = static_cast<int>(lines_.line_of(caret_));
    if (line < first_row_) first_row_ = line;
    if (line >= first_row_ + in.height) first_row_ = line - in.height + 1;
  } else {
    const int col = display_width(std::string_view(text_).substr(0, caret_));
    if (col < first_column_) first_column_ = col;
    if (col >= first_column_ + in.width) first_column_ = col - in.width + 1;
  }
  changed();
}

void TextBox::insert(std::string_view bytes) {
  // Text that does not fit is refused whole, not cut; handle_paste shortens its text beforehand.
  if (text_.size() + bytes.size() > kMaxBytes) return;
  text_.insert(caret_, bytes);
  // lines_ holds offsets into text_, so it has to be told after each change, with the new text,
  // the place and the number of bytes now there.
  lines_.replaced(text_, caret_, bytes.size());
  caret_ += bytes.size();
}

// Leaves caret_ alone: erasing before the caret needs it moved back by the caller, erasing at it
// does not.
void TextBox::erase(std::size_t pos, std::size_t bytes) {
  text_.erase(pos, bytes);
  lines_.replaced(text_, pos, 0);
}

void TextBox::erase_before_caret() {
  if (caret_ == 0) return;
  const std::size_t start = position_before_caret();
  erase(start, caret_ - start);
  caret_ = start;
}

void TextBox::erase_at_caret() {
  if (caret_ >= text_.size()) return;
  erase(caret_, char_step(text_, caret_));
}

// Shift-JIS cannot be read backwards: the walk starts at the line the byte
// before the caret lies on, a character start, rather than at the text's.
std::size_t TextBox::position_before_caret() const {
  // caret_ - 1 needs a caret past 0, which both callers check. For a caret at the start of a line
  // it picks the line before, so the walk has something to cross.
  return previous_char(text_, caret_, lines_[lines_.line_of(caret_ - 1)].begin);
}

// Only the sign of delta counts: one call moves one character, and at either end of the text it
// does nothing.
void TextBox::move_caret_by_chars(int delta) {
  if (delta < 0 && caret_ > 0) caret_ = position_before_caret();
  if (delta > 0 && caret_ < text_.size()) caret_ += char_step(text_, caret_);
}

void TextBox::move_caret_by_lines(int delta) {
  const long last = static_cast<long>(lines_.count()) - 1;
  // Signed arithmetic lets the target fall below 0 before it is clamped, so Up on the first line
  // stays on that line.
  const long target = std::clamp(static_cast<long>(lines_.line_of(caret_)) + delta, 0L, last);
  move_caret_to_line(static_cast<std::size_t>(target));
}

// The caret keeps its column, as far as the line reaches.
void TextBox::move_caret_to_line(std::size_t line) {
  caret_ = offset_at_column(text_, lines_[line], caret_column());
}

void TextBox::move_caret_to_line_edge(bool end) {
  // lines_ is laid out to the inner width in a single-line box too, so its edges need not be the
  // text's; the whole text is used instead.
  if (!multi_line_) {
    caret_ = end ? text_.size() : 0;
    return;
  }
  const LineSpan span = caret_line();
  caret_ = end ? span.end : span.begin;
}

// False means the box has no use for the key. Keys that edit or move the caret end in
// scroll_to_caret(), which brings the view after it.
bool TextBox::handle_key(const Event& e) {
  switch (e.key) {
    case Key::Char: insert(e.text); break;
    case Key::Enter:
      if (!multi_line_) return false;
      // A line break is stored as the single byte "\r", the one handle_paste looks for.
      insert("\r");
      break;
    case Key::Backspace: erase_before_caret(); break;
    case Key::Delete: erase_at_caret(); break;
    case Key::Left: move_caret_by_chars(-1); break;
    case Key::Right: move_caret_by_chars(1); break;
    case Key::Home: move_caret_to_line_edge(false); break;
    case Key::End: move_caret_to_line_edge(true); break;
    case Key::Up:
    case Key::Down:
      if (!multi_line_) return false;
      move_caret_by_lines(e.key == Key::Up ? -1 : 1);
      break;
    case Key::PageUp:
    case Key::PageDown:
      if (!multi_line_) return false;
      scroll_by(e.key == Key::PageUp ? -page_lines() : page_lines());
      // Returns early because scroll_by() has already moved the caret into the new view.
      return true;
    default: return false;
  }
  scroll_to_caret();
  return true;
}

bool TextBox::handle_paste(std::string_view text) {
  // The subtraction cannot wrap, as text_ never exceeds kMaxBytes. Cutting to the room left, at a
  // whole character, means insert() accepts the result, so a long paste goes in as far as it fits.
  std::string pasted(text.substr(0, sjis::whole_chars_prefix(text, kMaxBytes - text_.size())));
  // A single line has no breaks: the pasted lines run on, a space apart.
  if (!multi_line_) std::replace(pasted.begin(), pasted.end(), '\r', ' ');
  insert(pasted);
  scroll_to_caret();
  return true;
}

void TextBox::handle_press(const Press& press) {
  const Rect in = inner();
  const int text_row = press.row - in.top;
  // A press on the left edge counts as column 0; a row above or below the text goes to the nearest
  // line.
  const int text_col = std::max(0, press.col - in.left);
  if (multi_line_) {
    const long line =
        std::clamp(static_cast<long>(first_row_ + text_row), 0L, static_cast<long>(lines_.count()) - 1);
    caret_ = offset_at_column(text_, lines_[static_cast<std::size_t>(line)], text_col);
  } else {
    // The whole text is passed as one line, and the columns scrolled off are added: column 4 of a
    // field scrolled by 6 is column 10 of the text.
    caret_ = offset_at_column(text_, {0, text_.size(), text_.size()}, first_column_ + text_col);
  }
  scroll_to_caret();
}

// The focus stays put.
void TextBox::handle_wheel(int notches) {
  if (multi_line_) scroll_by(notches * kLinesPerNotch);
}

// A page less one line, which stays in view for the eye to follow.
int TextBox::page_lines() const { return std::max(1, inner().height - 1); }

// The view moves and the caret stays on a line in it, on its column.
void TextBox::scroll_by(int lines) {
  const int rows = inner().height;
  if (rows <= 0) return;
  // Down until the last line is at the bottom, or no further if it is above.
  const int lowest = std::max({0, first_row_, static_cast<int>(lines_.count()) - rows});
  // With 20 lines and 5 rows the lowest first row is 15, so going down 4 from 12 stops at 15. A
  // view already lower than that is not pulled up by scrolling down.
  const int first = std::clamp(first_row_ + lines, 0, lowest);
  if (first == first_row_) return;
  first_row_ = first;
  const int line = static_cast<int>(lines_.line_of(caret_));
  if (line < first_row_) move_caret_to_line(static_cast<std::size_t>(first_row_));
  if (line >= first_row_ + rows) move_caret_to_line(static_cast<std::size_t>(first_row_ + rows - 1));
  changed();
}

}  // namespace tk
