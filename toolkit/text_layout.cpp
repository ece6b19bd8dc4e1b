#include "toolkit/text_layout.h"

namespace tk {

int display_width(std::string_view text) {
  int width = 0;
  for (std::size_t i = 0; i < text.size();) {
    const std::size_t n = display_char_length(text, i);
    width += static_cast<int>(n);
    i += n;
  }
  return width;
}

std::size_t previous_char(std::string_view text, std::size_t pos) {
  std::size_t previous = 0;
  for (std::size_t i = 0; i < pos; i += char_step(text, i)) previous = i;
  return previous;
}

std::size_t char_step(std::string_view text, std::size_t pos) {
  const std::size_t brk = line_break_length(text, pos);
  return brk != 0 ? brk : display_char_length(text, pos);
}

std::size_t line_break_length(std::string_view text, std::size_t pos) {
  if (pos >= text.size() || text[pos] != '\r') return 0;
  return pos + 1 < text.size() && text[pos + 1] == '\n' ? 2 : 1;
}

namespace {

// One paragraph's lines, from `pos` up to the next break or the end.
std::size_t wrap_paragraph(std::string_view text, std::size_t pos, int width,
                           std::vector<LineSpan>& lines) {
  std::size_t line_begin = pos;
  std::size_t last_break = 0;  // a byte where the line may wrap, 0 for none
  bool previous_double = false;
  int column = 0;
  while (pos < text.size() && line_break_length(text, pos) == 0) {
    const std::size_t n = display_char_length(text, pos);
    const bool is_double = n == 2;
    if (column + static_cast<int>(n) > width && pos > line_begin) {
      const bool break_here = is_double && previous_double;
      const std::size_t cut = !break_here && last_break > line_begin ? last_break : pos;
      lines.push_back({line_begin, cut, cut});
      column = display_width(text.substr(cut, pos - cut));
      line_begin = cut;
      last_break = 0;
      previous_double = cut < pos && previous_double;
      continue;
    }
    if (is_double && previous_double && pos > line_begin) last_break = pos;
    column += static_cast<int>(n);
    pos += n;
    if (text[pos - n] == ' ') last_break = pos;
    previous_double = is_double;
  }
  const std::size_t end = pos;
  pos += line_break_length(text, pos);
  lines.push_back({line_begin, end, pos});
  return pos;
}

bool ends_with_break(std::string_view text) {
  return !text.empty() && (text.back() == '\r' || text.ends_with("\r\n"));
}

}  // namespace

std::vector<LineSpan> wrap_lines(std::string_view text, int width) {
  std::vector<LineSpan> lines;
  std::size_t pos = 0;
  do {
    pos = wrap_paragraph(text, pos, width, lines);
  } while (pos < text.size());
  // Text ending with a break has an empty last line for the caret.
  if (ends_with_break(text)) lines.push_back({text.size(), text.size(), text.size()});
  return lines;
}

}  // namespace tk
