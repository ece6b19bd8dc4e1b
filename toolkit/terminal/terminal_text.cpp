// SPDX-License-Identifier: MIT
#include "toolkit/terminal/terminal_text.h"

#include <langinfo.h>

#include <climits>
#include <clocale>
#include <cwchar>
#include <stdexcept>

#include "text/encoding.h"
#include "text/sjis.h"

namespace tk::term {

// Has to run before a CellConverter is built or a width probe made, since both take their answers
// from the current locale. Calls after the first do nothing.
void init_locale() {
  static bool done = false;
  if (done) return;
  done = true;
  // Only the character type is the user's: the program's numbers are always
  // written the same way, and its texts are its own.
  std::setlocale(LC_CTYPE, "");
  // A setlocale that fails leaves the C locale in force, so this also catches an environment that
  // names a locale the system does not have.
  if (encoding::locale_is_plain_c()) std::setlocale(LC_CTYPE, "C.UTF-8");
}

namespace {

constexpr wchar_t kFullWidthQuestion = 0xFF1F;  // ？
constexpr wchar_t kControlPictures = 0x2400;    // ␀, the picture of byte 0
constexpr wchar_t kDeletePicture = 0x2421;      // ␡
constexpr wchar_t kBoxHorizontal = 0x2500;      // ─

// Both tests are needed: a character may be encodable yet take two columns or be unprintable, for
// which wcwidth gives -1.
bool showable_in_one_column(wchar_t wc) { return !locale_bytes(wc).empty() && wcwidth(wc) == 1; }

// A Shift-JIS locale: the screen's double-byte characters are the
// terminal's as they stand. (Going through Unicode would lose some: the
// locale's table has no code point for code page 932's minus sign "－".)
bool locale_is_shift_jis() {
  // The comparison is exact, case included, against the codeset of the locale now in force.
  const std::string_view codeset = nl_langinfo(CODESET);
  for (const std::string_view name :
       {"SHIFT_JIS", "SJIS", "CP932", "WINDOWS-31J", "MS_KANJI", "SHIFT_JISX0213"}) {
    if (codeset == name) return true;
  }
  return false;
}

// Frame pieces: box drawing where the terminal draws it one column wide.
wchar_t box_drawing(Glyph glyph) {
  switch (glyph) {
    case Glyph::HLine: return 0x2500;              // ─
    case Glyph::VLine: return 0x2502;              // │
    case Glyph::TopLeft: return 0x250C;            // ┌
    case Glyph::TopRight: return 0x2510;           // ┐
    case Glyph::BottomLeft: return 0x2514;         // └
    case Glyph::BottomRight: return 0x2518;        // ┘
    case Glyph::DoubleHLine: return 0x2550;        // ═
    case Glyph::DoubleVLine: return 0x2551;        // ║
    case Glyph::DoubleTopLeft: return 0x2554;      // ╔
    case Glyph::DoubleTopRight: return 0x2557;     // ╗
    case Glyph::DoubleBottomLeft: return 0x255A;   // ╚
    case Glyph::DoubleBottomRight: return 0x255D;  // ╝
    case Glyph::None: break;
  }
  return L' ';
}

}  // namespace

// Both directions are checked here, so a codec that exists can convert, and a failure in its
// methods concerns the character alone.
SjisCodec::SjisCodec() : to_wide_("CP932", "WCHAR_T"), to_sjis_("WCHAR_T", "CP932") {
  if (!to_wide_.usable() || !to_sjis_.usable())
    throw std::runtime_error("iconv cannot convert CP932 to WCHAR_T");
}

wchar_t SjisCodec::decode_pair(unsigned char lead, unsigned char trail) const {
  const char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
  // There is room for two, but only a result of exactly one wide character counts; a failed
  // conversion or a longer result gives 0.
  wchar_t out[2] = {};
  const std::optional<std::size_t> size =
      to_wide_.convert({in, sizeof in}, reinterpret_cast<char*>(out), sizeof out);
  return size == sizeof(wchar_t) ? out[0] : 0;
}

std::string SjisCodec::encode(wchar_t wc) const {
  char out[4];
  const std::optional<std::size_t> size =
      to_sjis_.convert({reinterpret_cast<const char*>(&wc), sizeof wc}, out, sizeof out);
  return size ? std::string(out, *size) : std::string();
}

// Built at the first call. If the constructor throws, the exception reaches that caller and the
// next call tries again.
const SjisCodec& sjis_codec() {
  static const SjisCodec codec;
  return codec;
}

// The locale is examined once, here, so a later change of locale goes unnoticed; only the
// ambiguous width can be set afterwards. The horizontal line stands for all the frame pieces.
CellConverter::CellConverter(AmbiguousWidth ambiguous)
    : ambiguous_(ambiguous),
      box_drawing_(showable_in_one_column(kBoxHorizontal)),
      control_pictures_(showable_in_one_column(kControlPictures)),
      shift_jis_(locale_is_shift_jis()) {}

// The bytes come out empty when the locale cannot encode the character, so callers establish that
// it can before they get here.
TermChar CellConverter::character(wchar_t wc, int columns, bool ambiguous) const {
  return {locale_bytes(wc), columns, ambiguous};
}

TermChar CellConverter::line(Glyph glyph) const {
  // A frame piece has a single cell, so a terminal that draws box lines two columns wide gets the
  // ASCII form, which is one column everywhere.
  if (box_drawing_ && ambiguous_ == AmbiguousWidth::Narrow) return character(box_drawing(glyph), 1, true);
  return {std::string(1, glyph_ascii(glyph))};
}

TermChar CellConverter::single(unsigned char byte, Glyph glyph) const {
  // A glyph takes precedence: the byte of a cell that holds a frame piece is not looked at.
  if (glyph != Glyph::None) return line(glyph);
  if (byte < 0x20 || byte == 0x7F) {
    if (!control_pictures_) return {"?"};
    // The pictures follow the order of the bytes: 0x1B becomes 0x2400 + 0x1B = 0x241B. Delete lies
    // outside that run and has its own.
    return character(byte == 0x7F ? kDeletePicture : static_cast<wchar_t>(kControlPictures + byte), 1, false);
  }
  if (byte < 0x7F) return {std::string(1, static_cast<char>(byte))};
  // The 63 bytes map in order onto 0xFF61 to 0xFF9F; 0xB1, for example, gives 0xFF61 + 0x10 =
  // 0xFF71.
  if (byte >= 0xA1 && byte <= 0xDF) {
    // Half-width katakana.
    const auto wc = static_cast<wchar_t>(0xFF61 + (byte - 0xA1));
    if (showable_in_one_column(wc)) return character(wc, 1, false);
  }
  // What ends here has no character of its own: 0x80, 0xA0, a lead byte without its partner, or
  // katakana the locale cannot show.
  return {"?"};
}

TermChar CellConverter::pair(unsigned char lead, unsigned char trail) const {
  // Both bytes are checked for range before decoding; 0 from here on means that the pair is no
  // character.
  const wchar_t wc =
      sjis::is_lead_byte(lead) && sjis::is_trail_byte(trail) ? sjis_codec().decode_pair(lead, trail) : 0;
  // The raw bytes go out only once the pair has decoded, so an unassigned pair gets a substitute
  // in a Shift-JIS locale too.
  if (wc != 0 && shift_jis_) return {{static_cast<char>(lead), static_cast<char>(trail)}, 2, false};
  // Anything that cannot be encoded counts as -1 and, like a character of no width, falls through
  // to the substitutes.
  const int width = wc != 0 && !locale_bytes(wc).empty() ? wcwidth(wc) : -1;
  if (width == 2) return character(wc, 2, false);
  // A double-byte character the locale counts one column wide is of
  // ambiguous width.
  if (width == 1) return character(wc, ambiguous_ == AmbiguousWidth::Wide ? 2 : 1, true);
  // The full-width question mark is preferred because it fills both cells; the plain one takes a
  // single column.
  if (!locale_bytes(kFullWidthQuestion).empty() && wcwidth(kFullWidthQuestion) == 2) {
    return character(kFullWidthQuestion, 2, false);
  }
  return {"?"};
}

std::string CellConverter::text(std::string_view sjis_text) const {
  std::string out;
  for (std::size_t i = 0; i < sjis_text.size();) {
    const auto first = static_cast<unsigned char>(sjis_text[i]);
    const std::size_t length = sjis::display_char_length(sjis_text, i);
    // Only the bytes are kept, not the column counts. Line breaks are control bytes like the
    // others: 0x0A comes out as its picture or as "?".
    out += length == 2 ? pair(first, static_cast<unsigned char>(sjis_text[i + 1])).bytes
                       : single(first, Glyph::None).bytes;
    i += length;
  }
  return out;
}

std::string locale_bytes(wchar_t wc) {
  char buffer[MB_LEN_MAX];
  // A fresh state for each call makes every character stand alone. The null character gives one
  // zero byte, not an empty string.
  std::mbstate_t state{};
  const std::size_t n = std::wcrtomb(buffer, wc, &state);
  if (n == static_cast<std::size_t>(-1)) return {};
  return std::string(buffer, n);
}

}  // namespace tk::term
