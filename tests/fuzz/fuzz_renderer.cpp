// SPDX-License-Identifier: MIT
// The renderer against a model terminal, frame after frame of whatever the
// windows draw: any bytes as text (Shift-JIS or broken), frames, desktops,
// content areas, the cursor, resizes (larger and smaller than the screen),
// and the answer that the terminal draws characters of ambiguous width
// otherwise than was thought. The terminal knows every
// sequence it gets, no byte of the cells reaches it as a control, and once
// the program knows how the terminal draws, the terminal shows the screen.

#include <sanitizer/lsan_interface.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz_check.h"
#include "screen_difference.h"
#include "toolkit/cell_screen.h"
#include "toolkit/terminal/renderer.h"
#include "toolkit/terminal/terminal_description.h"
#include "toolkit/terminal/terminal_text.h"
#include "vt_model.h"

namespace {

using fuzz::check;
using tk::term::AmbiguousWidth;

// Terminals of 256 colours, of 8 and of none; terminfo is read once a
// process.
std::vector<tk::term::TerminalDescription> g_terminals;

// The script's bytes, read one by one; past its end, zeros.
class Script {
 public:
  Script(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  bool done() const { return pos_ >= size_; }
  int byte() { return pos_ < size_ ? data_[pos_++] : 0; }
  int below(int n) { return byte() % n; }
  std::string_view bytes(std::size_t n) {
    n = std::min(n, size_ - pos_);
    const std::string_view out(reinterpret_cast<const char*>(data_ + pos_), n);
    pos_ += n;
    return out;
  }
  // Areas reach a little past the screen on every side.
  tk::Rect rect() {
    const int top = below(tk::kScreenRows + 4) - 2, left = below(tk::kScreenColumns + 4) - 2;
    const int height = below(tk::kScreenRows + 2), width = below(tk::kScreenColumns + 2);
    return {top, left, height, width};
  }

 private:
  const std::uint8_t* data_;
  std::size_t size_, pos_ = 0;
};

struct Colours {
  int fg, bg;
};

Colours colours(Script& script) {
  const int b = script.byte();
  return {b >> 4, b & 15};
}

AmbiguousWidth other(AmbiguousWidth width) {
  return width == AmbiguousWidth::Narrow ? AmbiguousWidth::Wide : AmbiguousWidth::Narrow;
}

bool is_control(char32_t c) { return c != vt::kContinuation && (c < 0x20 || (c >= 0x7F && c <= 0x9F)); }

// A terminal of fixed width for ambiguous characters, and the program
// drawing on it, which thinks them narrow until told otherwise, as before
// the width probe's answer.
class Session {
 public:
  Session(const tk::term::TerminalDescription& terminal, AmbiguousWidth terminal_width)
      : terminal_(terminal),
        terminal_width_(terminal_width),
        model_(size_.rows, size_.columns, terminal_width == AmbiguousWidth::Wide) {}

  void edit(Script& script) {
    switch (script.below(10)) {
      case 0: fill(script); return;
      case 1: put_text(script); return;
      case 2: draw_box(script); return;
      case 3: set_margin(script); return;
      case 4:
        cursor_ = tk::CursorPosition{script.below(tk::kScreenRows + 2) - 1,
                                     script.below(tk::kScreenColumns + 2) - 1};
        return;
      case 5: cursor_.reset(); return;
      case 6: resize(script); return;
      case 7: switch_ambiguous_width(); return;
      case 8: screen_.set_content(script.rect()); return;
      default: present(); return;
    }
  }

  // As the backend shows a screen: the frame, or the message asking for a
  // larger terminal.
  void present() {
    shown_ = screen_;
    shown_cursor_ = cursor_;
    send(renderer_.frame(screen_, cursor_));
  }

 private:
  void fill(Script& script) {
    const tk::Rect area = script.rect();
    const auto byte = static_cast<unsigned char>(script.byte());
    const auto [fg, bg] = colours(script);
    screen_.fill(area, byte, fg, bg);
  }

  void put_text(Script& script) {
    const int row = script.below(tk::kScreenRows), col = script.below(tk::kScreenColumns + 2) - 1;
    const auto [fg, bg] = colours(script);
    const tk::Rect clip = script.rect();
    const std::size_t length = static_cast<std::size_t>(script.below(32));
    screen_.put_text(row, col, script.bytes(length), fg, bg, clip);
  }

  void draw_box(Script& script) {
    const tk::Rect area = script.rect();
    const auto style = static_cast<tk::FrameStyle>(script.below(3));
    const auto [fg, bg] = colours(script);
    const tk::Rect clip = script.rect();
    screen_.draw_box(area, style, fg, bg, clip);
  }

  void set_margin(Script& script) {
    const auto byte = static_cast<unsigned char>(script.byte());
    const auto glyph =
        static_cast<tk::Glyph>(script.below(static_cast<int>(tk::Glyph::DoubleBottomRight) + 1));
    const auto [fg, bg] = colours(script);
    screen_.set_margin(
        {byte, glyph, tk::CellPart::Single, static_cast<std::uint8_t>(fg), static_cast<std::uint8_t>(bg)});
  }

  // Sizes about the screen's, down to a few cells.
  void resize(Script& script) {
    size_ = {1 + script.below(tk::kScreenRows + 8), 1 + script.below(tk::kScreenColumns + 16)};
    model_.resize(size_.rows, size_.columns);
    renderer_.resize(size_);
    redraw();
  }

  void switch_ambiguous_width() {
    converter_.set_ambiguous_width(other(converter_.ambiguous_width()));
    redraw();
  }

  void redraw() { send(renderer_.repaint()); }

  void send(const std::string& bytes) {
    model_.feed(bytes);
    check_terminal();
  }

  void check_terminal() const {
    if (!model_.unknown().empty())
      fuzz::fail("the terminal knows every sequence it gets", model_.unknown().front());
    for (int y = 0; y < model_.rows(); ++y) {
      for (int x = 0; x < model_.columns(); ++x) {
        check(!is_control(model_.at(y, x)), "no control character reaches the terminal's cells");
      }
    }
    if (renderer_.too_small() || converter_.ambiguous_width() != terminal_width_) return;
    const auto difference = vt::screen_difference(model_, renderer_, shown_, converter_, terminal_.colours);
    if (difference) fuzz::fail("the terminal shows the screen", *difference);
    if (!terminal_.cursor_invisible.empty()) {
      const bool shown = shown_cursor_ && shown_.bounds().contains(shown_cursor_->row, shown_cursor_->col) &&
                         tk::Rect{0, 0, size_.rows, size_.columns}.contains(
                             renderer_.top() + shown_cursor_->row, renderer_.left() + shown_cursor_->col);
      check(model_.cursor_visible() == shown, "the cursor shows where the screen has one, and only there");
    }
  }

  const tk::term::TerminalDescription& terminal_;
  const AmbiguousWidth terminal_width_;
  tk::term::TerminalSize size_{tk::kScreenRows, tk::kScreenColumns};
  vt::Model model_;
  tk::term::CellConverter converter_{AmbiguousWidth::Narrow};
  tk::term::Renderer renderer_{terminal_, converter_, size_};
  // The screen being drawn, and the one last shown, which a repaint shows again.
  tk::CellScreen screen_, shown_;
  std::optional<tk::CursorPosition> cursor_, shown_cursor_;
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::use_utf8_locale();
  // Terminfo keeps the last terminal it loads; the others stay allocated
  // for the whole run, which the leak checker need not report.
  const __lsan::ScopedDisabler keep;
  for (const char* term : {"xterm-256color", "tmux-256color", "xterm", "screen", "vt100"}) {
    g_terminals.push_back(tk::term::load_terminal_description(term, 1));
  }
  return 0;
}

// The first byte picks the terminal and how it draws ambiguous characters;
// the rest is a script of edits to the screen, frames among them, and the
// screen is shown once more at its end.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  Script script(data, size);
  const int setup = script.byte();
  Session session(g_terminals[static_cast<std::size_t>(setup >> 1) % g_terminals.size()],
                  (setup & 1) != 0 ? AmbiguousWidth::Wide : AmbiguousWidth::Narrow);
  session.present();
  while (!script.done()) session.edit(script);
  session.present();
  return 0;
}
