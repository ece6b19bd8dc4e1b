// SPDX-License-Identifier: MIT
#pragma once
// Shift-JIS cells and text as the terminal's characters, in the locale's
// encoding: the conversions, and the substitutes for bytes that must never
// reach the terminal raw.

#include <string>
#include <string_view>

#include "text/encoding.h"
#include "toolkit/cell_screen.h"

namespace tk::term {

// Sets the locale from the environment once; the plain C locale becomes
// C.UTF-8 for the character type, as modern runtimes coerce it.
void init_locale();

// Code page 932 to and from wide characters, through iconv.
class SjisCodec {
 public:
  SjisCodec();

  // The character of a double-byte pair, or 0 when there is none.
  wchar_t decode_pair(unsigned char lead, unsigned char trail) const;
  // The Shift-JIS bytes of a character; empty when it has none.
  std::string encode(wchar_t wc) const;

 private:
  encoding::Conversion to_wide_;
  encoding::Conversion to_sjis_;
};

// The one codec of the process: opening iconv's conversions costs more than
// anything else at start-up.
const SjisCodec& sjis_codec();

// How the terminal draws characters of East Asian ambiguous width (box
// lines, ○, ※): one column, as the locale says, or two.
enum class AmbiguousWidth { Narrow, Wide };

// One character of the screen as the terminal gets it.
struct TermChar {
  std::string bytes;  // in the locale's encoding; printable, never a control
  int columns = 1;    // columns the terminal takes for it, as far as is known
  // Of ambiguous width: the terminal may count its columns otherwise, and a
  // font made for two columns spills it into the next cell.
  bool ambiguous = false;
  bool operator==(const TermChar&) const = default;
};

class CellConverter {
 public:
  explicit CellConverter(AmbiguousWidth ambiguous);

  AmbiguousWidth ambiguous_width() const { return ambiguous_; }
  void set_ambiguous_width(AmbiguousWidth ambiguous) { ambiguous_ = ambiguous; }

  TermChar single(unsigned char byte, Glyph glyph) const;
  // A double-byte character, which takes two cells: in one column (then a
  // blank follows it) or two.
  TermChar pair(unsigned char lead, unsigned char trail) const;
  // Whole text, with a lone lead byte shown as a substitute of its own.
  std::string text(std::string_view sjis_text) const;

 private:
  TermChar line(Glyph glyph) const;
  TermChar character(wchar_t wc, int columns, bool ambiguous) const;

  AmbiguousWidth ambiguous_;
  bool box_drawing_;       // the locale can encode the frame lines
  bool control_pictures_;  // and the pictures of control bytes
  bool shift_jis_;         // the locale's own encoding is the screen's
};

// The locale's bytes for one character; empty when it has none.
std::string locale_bytes(wchar_t wc);

}  // namespace tk::term
