// SPDX-License-Identifier: MIT
#include "toolkit/terminal/terminal_description.h"

#include "toolkit/terminal/terminfo.h"

#include <algorithm>
#include <array>
#include <cctype>

namespace tk::term {

namespace {

using terminfo::flag;
using terminfo::number;

std::string string_capability(const char* name) { return terminfo::string(name); }

// TERM as it can be shown in a message: printable ASCII only, so no byte of
// the environment reaches the terminal as a control.
std::string shown_name(const char* term) {
  // At most 64 characters come out, one for each byte read, so a long or hostile-looking value
  // cannot flood the message. A byte 0x1B turns into "?", and so does every byte from 0x7F up.
  std::string out;
  for (const char* p = term; *p != '\0' && out.size() < 64; ++p) {
    const auto c = static_cast<unsigned char>(*p);
    out.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?');
  }
  return out;
}

// Throws the same reason in both languages and never returns, so the code after a check in
// load_terminal_description can rely on what was checked.
[[noreturn]] void refuse(const std::string& japanese, const std::string& english) {
  throw TerminalUnusable("mokisaru: " + japanese, "mokisaru: " + english);
}

// The stated size has to match the entries: with fewer, the rest would be filled with null names,
// and the loading loop would look those up. The order here is the order of the description's key
// list.
constexpr std::array<std::pair<const char*, Key>, 13> kKeyCapabilities = {{
    {"kcuu1", Key::Up},
    {"kcud1", Key::Down},
    {"kcub1", Key::Left},
    {"kcuf1", Key::Right},
    {"khome", Key::Home},
    {"kend", Key::End},
    {"kpp", Key::PageUp},
    {"knp", Key::PageDown},
    {"kdch1", Key::Delete},
    {"kbs", Key::Backspace},
    {"kcbt", Key::BackTab},
    {"kf10", Key::F10},
    {"kent", Key::Enter},
}};

// A capability the terminal lacks stays an empty string instead of being expanded, which is how
// callers of move_to_column or repeat learn that it is missing. Padding is taken out after the
// expansion, because these formats are stored untouched. Capabilities with one parameter leave b
// at 0.
std::string expand(const std::string& format, int a, int b = 0) {
  if (format.empty()) return {};
  return without_padding(terminfo::expand(format, a, b));
}

}  // namespace

std::string without_padding(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Moving i to the ">" lets the loop's own step pass it, so "ab$<5>c" gives "abc". A "$" alone,
    // or a "$<" that is never closed, is ordinary text and is copied.
    if (text[i] == '$' && i + 1 < text.size() && text[i + 1] == '<') {
      const std::size_t end = text.find('>', i);
      if (end != std::string_view::npos) {
        i = end;
        continue;
      }
    }
    out.push_back(text[i]);
  }
  return out;
}

TerminalDescription load_terminal_description(const char* term, int fd) {
  if (term == nullptr || *term == '\0') {
    refuse("TERM が ありません。たんまつの しゅるいを TERM に いれてください。",
           "TERM is not set; it must name the terminal type");
  }
  const std::string name = shown_name(term);
  // Every lookup below reads the entry loaded here, so this has to come first. The library gets
  // TERM itself; only the messages use the shortened, printable name.
  if (!terminfo::load(term, fd)) {
    refuse("たんまつの しゅるい TERM=" + name + " が わかりません。", "unknown terminal type TERM=" + name);
  }
  TerminalDescription d;
  d.cursor_address = string_capability("cup");
  if (d.cursor_address.empty() || flag("hc")) {
    refuse("たんまつ TERM=" + name + " では カーソルを うごかせません。",
           "cannot draw on TERM=" + name + ": the terminal cannot move the cursor");
  }
  // The parameterised strings keep their padding here, as expand() removes it on each use; the
  // plain ones further down are stripped once and can be written directly.
  d.column_address = string_capability("hpa");
  d.cursor_right = string_capability("cuf");
  d.repeat_char = string_capability("rep");
  d.set_foreground = string_capability("setaf");
  d.set_background = string_capability("setab");
  d.exit_attributes = without_padding(string_capability("sgr0"));
  d.bold = without_padding(string_capability("bold"));
  d.reverse = without_padding(string_capability("rev"));
  d.cursor_invisible = without_padding(string_capability("civis"));
  d.cursor_normal = without_padding(string_capability("cnorm"));
  d.enter_alternate_screen = without_padding(string_capability("smcup"));
  d.exit_alternate_screen = without_padding(string_capability("rmcup"));
  d.keypad_on = without_padding(string_capability("smkx"));
  d.keypad_off = without_padding(string_capability("rmkx"));
  d.clear_screen = without_padding(string_capability("clear"));
  // Colour needs both setters; with one missing the depth stays None. RGB may be held as a flag or
  // as a number, so it is asked for in both forms.
  if (!d.set_foreground.empty() && !d.set_background.empty()) {
    d.colours = colour_depth(number("colors"), flag("RGB") || number("RGB") > 0);
  }
  // A terminal that wraps (or scrolls) at once after the last column gets
  // no character there.
  d.writes_last_column_safely = !flag("am") || flag("xenl");
  for (const auto& [capability, key] : kKeyCapabilities) {
    const std::string sent = string_capability(capability);
    // Keys the entry does not define are left out, so the list holds no empty sequence.
    if (!sent.empty()) d.keys.emplace_back(sent, key);
  }
  return d;
}

// Rows and columns count from 0, as terminfo's cup expects: move_to(0, 0) is the top left cell.
std::string TerminalDescription::move_to(int row, int col) const { return expand(cursor_address, row, col); }

std::string TerminalDescription::move_to_column(int col) const { return expand(column_address, col); }

std::string TerminalDescription::move_right(int count) const { return expand(cursor_right, count); }

// The character goes first and the count second, as rep takes them; the cast keeps a byte above
// 0x7F from becoming a negative parameter.
std::string TerminalDescription::repeat(char c, int count) const {
  return expand(repeat_char, static_cast<unsigned char>(c), count);
}

std::string TerminalDescription::foreground(int colour) const { return expand(set_foreground, colour); }

std::string TerminalDescription::background(int colour) const { return expand(set_background, colour); }

}  // namespace tk::term
