#pragma once
// Shift-JIS cells and text as terminal characters, without a terminal: the
// character conversions, the substitutes for bytes that must never reach the
// terminal raw, and the colour mapping.

#include <iconv.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "toolkit/cell_screen.h"

namespace tk::term {

// Sets the locale from the environment once; the plain C locale becomes
// C.UTF-8 for the character type, as modern runtimes coerce it.
void init_locale();

// Code page 932 to and from wide characters, through iconv.
class SjisCodec {
 public:
  SjisCodec();
  ~SjisCodec();
  SjisCodec(const SjisCodec&) = delete;
  SjisCodec& operator=(const SjisCodec&) = delete;

  // The character of a double-byte pair, or 0 when there is none.
  wchar_t decode_pair(unsigned char lead, unsigned char trail) const;
  // The Shift-JIS bytes of a character; empty when it has none.
  std::string encode(wchar_t wc) const;

 private:
  iconv_t to_wide_;
  iconv_t to_sjis_;
};

// How the terminal draws characters of East Asian ambiguous width (box
// lines, ○, ※): one column, as the locale says, or two.
enum class AmbiguousWidth { Narrow, Wide };

// One character of the screen as the terminal gets it.
struct TermChar {
  wchar_t wc = L' ';
  Glyph line = Glyph::None;  // a frame piece for the terminal's own line drawing
  bool padded = false;       // one column standing for two cells: a space follows it
  bool self_drawn = false;   // two columns wide on the terminal, one to curses: written
                             // over two blank cells, behind curses' back
  bool operator==(const TermChar&) const = default;
};

class CellConverter {
 public:
  explicit CellConverter(AmbiguousWidth ambiguous);

  TermChar single(unsigned char byte, Glyph glyph) const;
  TermChar pair(unsigned char lead, unsigned char trail) const;
  // Whole text, with a lone lead byte shown as a substitute of its own.
  std::wstring text(std::string_view sjis) const;

 private:
  bool wide_ambiguous_;
  bool control_pictures_;
  SjisCodec codec_;
};

// The locale's multibyte form of a wide string; characters it cannot
// encode become '?'.
std::string to_multibyte(std::wstring_view text);

// Colours of the screen on an ANSI terminal with `colours` colours (16 or
// more, 8, or none).
struct AnsiColours {
  int fg = 7, bg = 0;
  bool bold = false;     // a bright foreground on an 8-colour terminal
  bool reverse = false;  // no colours: a background lighter than the text
  bool operator==(const AnsiColours&) const = default;
};
AnsiColours ansi_colours(int fg, int bg, int colours);

}  // namespace tk::term
