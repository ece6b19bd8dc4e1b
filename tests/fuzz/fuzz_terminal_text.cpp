// SPDX-License-Identifier: MIT
// Screen text on its way to the terminal, in a UTF-8 locale. Whatever bytes
// the screen holds, what reaches the terminal is well-formed and holds no
// control character (C0, DEL or C1), so no byte of a file can become an
// escape sequence; and every character takes the columns of its cells.

#include <cstdint>
#include <cwchar>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "toolkit/cell_screen.h"
#include "toolkit/terminal/terminal.h"
#include "toolkit/terminal/terminal_text.h"
#include "toolkit/text_layout.h"

namespace {

using fuzz::check;
using tk::term::AmbiguousWidth;
using tk::term::CellConverter;
using tk::term::TermChar;

std::optional<CellConverter> g_narrow, g_wide;

bool is_control(wchar_t wc) { return wc < 0x20 || (wc >= 0x7F && wc <= 0x9F); }

// The characters of `out` in the locale, each printable.
std::wstring terminal_characters(std::string_view out) {
  std::wstring characters;
  std::mbstate_t state{};
  for (std::size_t pos = 0; pos < out.size();) {
    wchar_t wc = 0;
    const std::size_t n = std::mbrtowc(&wc, out.data() + pos, out.size() - pos, &state);
    check(n != 0 && n != static_cast<std::size_t>(-1) && n != static_cast<std::size_t>(-2),
          "the terminal gets well-formed UTF-8 without NUL");
    check(!is_control(wc), "no control character reaches the terminal");
    characters.push_back(wc);
    pos += n;
  }
  return characters;
}

// A screen character as the renderer writes it over `cells` cells: one
// printable character, taking the columns the terminal gives it (two for one
// of ambiguous width where the terminal draws those wide), which with the
// blank that pads a one-column pair fill its cells exactly.
void check_term_char(const CellConverter& converter, const TermChar& tc, int cells) {
  const std::wstring characters = terminal_characters(tc.bytes);
  check(characters.size() == 1, "a cell's character is one character");
  const int width = wcwidth(characters[0]);
  check(width == 1 || width == 2, "every character takes columns on the terminal");
  const int drawn = tc.ambiguous && converter.ambiguous_width() == AmbiguousWidth::Wide ? 2 : width;
  check(tc.columns == drawn, "a character counts the columns the terminal takes for it");
  check(cells == 2 ? tc.columns == 1 || tc.columns == 2 : tc.columns == 1,
        "a character takes no more columns than its cells");
}

constexpr tk::Glyph kLastGlyph = tk::Glyph::DoubleBottomRight;

// Every cell the screen can hold, once: each byte alone and with each line
// piece, and each pair of bytes as a double-byte character.
void check_every_cell(const CellConverter& converter) {
  for (int byte = 0; byte < 256; ++byte) {
    const auto b = static_cast<unsigned char>(byte);
    for (int glyph = 0; glyph <= static_cast<int>(kLastGlyph); ++glyph) {
      check_term_char(converter, converter.single(b, static_cast<tk::Glyph>(glyph)), 1);
    }
    for (int trail = 0; trail < 256; ++trail) {
      check_term_char(converter, converter.pair(b, static_cast<unsigned char>(trail)), 2);
    }
  }
}

std::size_t screen_characters(std::string_view text) {
  std::size_t count = 0;
  for (std::size_t pos = 0; pos < text.size(); pos += tk::display_char_length(text, pos)) ++count;
  return count;
}

void check_text(std::string_view out, std::string_view sjis) {
  check(terminal_characters(out).size() == screen_characters(sjis),
        "one terminal character for each screen character");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  // The backend sets the locale once, from the environment; after that the
  // run is pinned to UTF-8, whatever the environment says.
  tk::term::init_locale();
  fuzz::use_utf8_locale();
  g_narrow.emplace(AmbiguousWidth::Narrow);
  g_wide.emplace(AmbiguousWidth::Wide);
  check_every_cell(*g_narrow);
  check_every_cell(*g_wide);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view sjis(reinterpret_cast<const char*>(data), size);
  check_text(g_narrow->text(sjis), sjis);
  check_text(g_wide->text(sjis), sjis);
  check_text(tk::to_locale_text(sjis), sjis);
  return 0;
}
