// SPDX-License-Identifier: MIT
// A help file of arbitrary bytes on its way to the how-to-use window: read
// into box text, wrapped for boxes of several widths and drawn clipped onto
// the cell screen, which must keep every double-byte character whole.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "screens/siyouhou.h"
#include "text/sjis.h"
#include "toolkit/cell_screen.h"
#include "toolkit/text_box.h"
#include "toolkit/text_layout.h"

namespace {

using fuzz::check;

std::filesystem::path g_help_file;

void remove_help_file() { std::filesystem::remove(g_help_file); }

void write_help_file(const std::uint8_t* data, std::size_t size) {
  std::FILE* file = std::fopen(g_help_file.c_str(), "wb");
  check(file != nullptr, "the help file can be written");
  const bool written = std::fwrite(data, 1, size, file) == size;
  check(std::fclose(file) == 0 && written, "the help file can be written");
}

std::string read_help(std::size_t max_bytes) {
  const auto text = drill::read_help_text(g_help_file.c_str(), max_bytes);
  check(text.has_value(), "a plain file is always read");
  return *text;
}

void check_box_text(std::string_view text, std::size_t file_size) {
  check(text.find('\0') == std::string_view::npos, "NUL bytes are dropped");
  check(text.find('\x1a') == std::string_view::npos, "nothing is read from a Ctrl-Z on");
  if (file_size < tk::TextBox::kMaxBytes) {
    check(text.empty() || text.back() == '\r', "every line, the last too, ends with a CR");
  }
}

// A shorter limit cuts the same text at its last whole character.
void check_limit(const std::string& whole, std::size_t max_bytes) {
  const std::string expected =
      whole.size() > max_bytes ? whole.substr(0, sjis::whole_chars_prefix(whole, max_bytes)) : whole;
  check(read_help(max_bytes) == expected, "a limit cuts the text at a whole character");
}

// Starts of the characters as the screen draws them, text.size() included.
std::vector<bool> char_starts(std::string_view text) {
  std::vector<bool> starts(text.size() + 1, false);
  for (std::size_t pos = 0; pos < text.size(); pos += tk::display_char_length(text, pos)) starts[pos] = true;
  starts[text.size()] = true;
  return starts;
}

void check_lines(std::string_view text, const std::vector<tk::LineSpan>& lines, int width,
                 const std::vector<bool>& starts) {
  check(!lines.empty(), "there is always a line");
  check(lines.front().begin == 0 && lines.back().next == text.size(), "the lines cover the text");
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const tk::LineSpan& line = lines[i];
    check(line.begin <= line.end && line.end <= line.next && line.next <= text.size(), "spans in order");
    check(i == 0 || line.begin == lines[i - 1].next, "each line starts where the one before left off");
    check(starts[line.begin] && starts[line.end], "a double-byte character is never split");
    const std::string_view shown = text.substr(line.begin, line.end - line.begin);
    check(shown.find('\r') == std::string_view::npos, "a CR always ends a line");
    const std::size_t gap = line.next - line.end;
    check(gap == 0 || gap == tk::line_break_length(text, line.end), "only a line break lies between lines");
    if (gap == 0 && i + 1 < lines.size()) check(!shown.empty(), "a wrapped line is never empty");
    const bool one_char = !shown.empty() && tk::display_char_length(text, line.begin) == shown.size();
    check(tk::display_width(shown) <= width || one_char, "a line fits the box unless one character is wider");
  }
}

// Full-width characters over the whole screen, every row shifted by one
// more column, so that some straddle every edge of a clip.
tk::CellScreen screen_of_double_bytes() {
  tk::CellScreen screen;
  std::string pattern;
  for (int i = 0; i < tk::kScreenColumns / 2 + 1; ++i) pattern += "\x82\xa0";  // HIRAGANA A
  for (int r = 0; r < screen.rows(); ++r) {
    screen.put_text(r, -(r % 2), pattern, tk::kBlack, tk::kWhite, screen.bounds());
  }
  return screen;
}

void check_cells_whole(const tk::CellScreen& screen) {
  for (int r = 0; r < screen.rows(); ++r) {
    for (int c = 0; c < screen.columns(); ++c) {
      const tk::Cell& cell = screen.at(r, c);
      if (cell.part == tk::CellPart::Lead) {
        check(c + 1 < screen.columns() && screen.at(r, c + 1).part == tk::CellPart::Trail,
              "a lead cell is followed by its trail");
        check(sjis::is_lead_byte(cell.byte) && sjis::is_trail_byte(screen.at(r, c + 1).byte),
              "a two-cell character is a well-formed pair");
      }
      if (cell.part == tk::CellPart::Trail) {
        check(c > 0 && screen.at(r, c - 1).part == tk::CellPart::Lead, "a trail cell follows its lead");
      }
    }
  }
}

// Outside the clip a cell may only lose the half of a character whose other
// half was overwritten inside: it becomes a blank in its own colours.
void check_clipped(const tk::CellScreen& before, const tk::CellScreen& after, tk::Rect clip) {
  const tk::Rect inside = clip.intersect(after.bounds());
  for (int r = 0; r < after.rows(); ++r) {
    for (int c = 0; c < after.columns(); ++c) {
      if (inside.contains(r, c)) continue;
      const tk::Cell& old = before.at(r, c);
      const tk::Cell& now = after.at(r, c);
      if (now == old) continue;
      const bool at_edge =
          r >= inside.top && r < inside.bottom() && (c == inside.left - 1 || c == inside.right());
      const tk::Cell blank{' ', tk::Glyph::None, tk::CellPart::Single, old.fg, old.bg};
      check(at_edge && old.part != tk::CellPart::Single && now == blank,
            "nothing is drawn outside the clip but the blanked half of a cut character");
    }
  }
}

// The lines drawn into a box, as a multi-line text box does, and shifted
// left by `scroll` columns, as a single-line box scrolled sideways does.
// One line more than fits goes below the box, to be clipped away.
void draw_box(tk::CellScreen& screen, std::string_view text, const std::vector<tk::LineSpan>& lines,
              tk::Rect box, int scroll) {
  const tk::CellScreen before = screen;
  for (std::size_t i = 0; i < lines.size() && static_cast<int>(i) <= box.height; ++i) {
    const std::string_view shown = text.substr(lines[i].begin, lines[i].end - lines[i].begin);
    screen.put_text(box.top + static_cast<int>(i), box.left - scroll, shown, tk::kBlue, tk::kWhite, box);
  }
  check_clipped(before, screen, box);
  check_cells_whole(screen);
}

struct Box {
  tk::Rect area;
  int scroll;
};

// The how-to-use box's text area, narrow boxes at the screen's edges and one
// that reaches off the screen.
constexpr Box kBoxes[] = {
    {{5, 8, 12, 63}, 0}, {{0, 0, 3, 1}, 0}, {{2, 77, 4, 3}, 1}, {{20, 1, 5, 2}, 3}, {{-2, 71, 30, 12}, 2},
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::string name = (std::filesystem::temp_directory_path() / "mokisaru-help-XXXXXX").string();
  const int fd = mkstemp(name.data());
  check(fd >= 0 && close(fd) == 0, "a temporary help file can be made");
  g_help_file = name;
  std::atexit(remove_help_file);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  write_help_file(data, size);
  const std::string text = read_help(tk::TextBox::kMaxBytes);
  check_box_text(text, size);
  for (const std::size_t limit : {std::size_t{0}, std::size_t{1}, text.size() / 2, text.size() - 1}) {
    check_limit(text, limit);
  }

  const std::vector<bool> starts = char_starts(text);
  static const tk::CellScreen kFilled = screen_of_double_bytes();
  tk::CellScreen screen = kFilled;
  for (const Box& box : kBoxes) {
    const auto lines = tk::wrap_lines(text, box.area.width);
    check_lines(text, lines, box.area.width, starts);
    draw_box(screen, text, lines, box.area, box.scroll);
  }
  return 0;
}
