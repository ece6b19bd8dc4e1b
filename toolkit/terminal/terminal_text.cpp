#include "toolkit/terminal/terminal_text.h"

#include <langinfo.h>

#include <bit>
#include <climits>
#include <clocale>
#include <cstring>
#include <cwchar>
#include <stdexcept>

#include "text/sjis.h"
#include "toolkit/text_layout.h"

namespace tk::term {

void init_locale() {
  static bool done = false;
  if (done) return;
  done = true;
  std::setlocale(LC_ALL, "");
  if (std::strcmp(nl_langinfo(CODESET), "ANSI_X3.4-1968") == 0) std::setlocale(LC_CTYPE, "C.UTF-8");
  // Numbers are always written the same way, whatever the user's language.
  std::setlocale(LC_NUMERIC, "C");
}

namespace {

constexpr wchar_t kFullWidthQuestion = 0xFF1F;  // ？
constexpr wchar_t kControlPictures = 0x2400;    // ␀, the picture of byte 0
constexpr wchar_t kDeletePicture = 0x2421;      // ␡

iconv_t open_iconv(const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) {
    throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
  }
  return cd;
}

// Converts all of `in`; false when iconv cannot.
bool convert(iconv_t cd, const char* in, std::size_t in_size, char* out, std::size_t& out_size) {
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char* in_ptr = const_cast<char*>(in);
  const std::size_t capacity = out_size;
  if (iconv(cd, &in_ptr, &in_size, &out, &out_size) == static_cast<std::size_t>(-1) || in_size != 0) {
    return false;
  }
  out_size = capacity - out_size;
  return true;
}

bool encodable(wchar_t wc) {
  char buffer[MB_LEN_MAX];
  std::mbstate_t state{};
  return std::wcrtomb(buffer, wc, &state) != static_cast<std::size_t>(-1);
}

bool showable_in_one_column(wchar_t wc) { return encodable(wc) && wcwidth(wc) == 1; }

}  // namespace

SjisCodec::SjisCodec() : to_wide_(open_iconv("WCHAR_T", "CP932")), to_sjis_(open_iconv("CP932", "WCHAR_T")) {}

SjisCodec::~SjisCodec() {
  iconv_close(to_wide_);
  iconv_close(to_sjis_);
}

wchar_t SjisCodec::decode_pair(unsigned char lead, unsigned char trail) const {
  const char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
  wchar_t out[2] = {};
  std::size_t out_size = sizeof out;
  if (!convert(to_wide_, in, sizeof in, reinterpret_cast<char*>(out), out_size) ||
      out_size != sizeof(wchar_t)) {
    return 0;
  }
  return out[0];
}

std::string SjisCodec::encode(wchar_t wc) const {
  char out[4];
  std::size_t out_size = sizeof out;
  if (!convert(to_sjis_, reinterpret_cast<const char*>(&wc), sizeof wc, out, out_size)) return {};
  return std::string(out, out_size);
}

CellConverter::CellConverter(AmbiguousWidth ambiguous)
    : wide_ambiguous_(ambiguous == AmbiguousWidth::Wide),
      control_pictures_(showable_in_one_column(kControlPictures)) {}

TermChar CellConverter::single(unsigned char byte, Glyph glyph) const {
  if (glyph != Glyph::None) {
    // Line characters are ambiguous too: a terminal that draws them two
    // columns wide gets ASCII lines.
    if (wide_ambiguous_) return {static_cast<wchar_t>(glyph_ascii(glyph))};
    return {L' ', glyph};
  }
  if (byte < 0x20 || byte == 0x7F) {
    if (!control_pictures_) return {L'?'};
    return {byte == 0x7F ? kDeletePicture : static_cast<wchar_t>(kControlPictures + byte)};
  }
  if (byte < 0x7F) return {static_cast<wchar_t>(byte)};
  if (byte >= 0xA1 && byte <= 0xDF) {
    // Half-width katakana.
    const auto wc = static_cast<wchar_t>(0xFF61 + (byte - 0xA1));
    if (showable_in_one_column(wc)) return {wc};
  }
  return {L'?'};
}

TermChar CellConverter::pair(unsigned char lead, unsigned char trail) const {
  const wchar_t wc =
      sjis::is_lead_byte(lead) && sjis::is_trail_byte(trail) ? codec_.decode_pair(lead, trail) : 0;
  const int width = wc != 0 && encodable(wc) ? wcwidth(wc) : -1;
  if (width == 2) return {wc};
  if (width == 1) {
    TermChar narrow{wc};
    (wide_ambiguous_ ? narrow.self_drawn : narrow.padded) = true;
    return narrow;
  }
  if (encodable(kFullWidthQuestion) && wcwidth(kFullWidthQuestion) == 2) return {kFullWidthQuestion};
  return {L'?', Glyph::None, true};
}

std::wstring CellConverter::text(std::string_view sjis) const {
  std::wstring out;
  for (std::size_t i = 0; i < sjis.size(); i += display_char_length(sjis, i)) {
    const auto first = static_cast<unsigned char>(sjis[i]);
    out.push_back(display_char_length(sjis, i) == 2 ? pair(first, static_cast<unsigned char>(sjis[i + 1])).wc
                                                    : single(first, Glyph::None).wc);
  }
  return out;
}

std::string to_multibyte(std::wstring_view text) {
  std::string out;
  std::mbstate_t state{};
  char buffer[MB_LEN_MAX];
  for (wchar_t wc : text) {
    const std::size_t n = std::wcrtomb(buffer, wc, &state);
    if (n == static_cast<std::size_t>(-1)) {
      state = {};
      out.push_back('?');
    } else {
      out.append(buffer, n);
    }
  }
  return out;
}

namespace {

// The screen's colours are IRGB with blue in the lowest bit; ANSI puts red there.
int ansi_number(int colour) {
  static constexpr int kAnsiBase[8] = {0, 4, 2, 6, 1, 5, 3, 7};
  return kAnsiBase[colour & 7] + (colour & 8);
}

int lightness(int colour) { return 2 * std::popcount(static_cast<unsigned>(colour & 7)) + 3 * (colour >> 3); }

}  // namespace

AnsiColours ansi_colours(int fg, int bg, int colours) {
  fg &= 15;
  bg &= 15;
  if (colours >= 16) return {ansi_number(fg), ansi_number(bg)};
  if (colours >= 8) return {ansi_number(fg & 7), ansi_number(bg & 7), fg >= 8};
  AnsiColours mono;
  mono.reverse = lightness(bg) > lightness(fg);
  return mono;
}

}  // namespace tk::term
