// SPDX-License-Identifier: MIT
#include "text/strings.h"

#include <gtest/gtest.h>
#include <iconv.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <limits>
#include <ostream>
#include <string>
#include <string_view>

#include "text/runtime_error.h"

namespace {

// Shift-JIS text that a failing check shows as its bytes in hex and as
// readable text, rather than as escapes a reader has to decode.
struct Sjis {
  std::string bytes;
  bool operator==(const Sjis&) const = default;
};

std::string as_utf8(const std::string& sjis) {
  iconv_t cd = iconv_open("UTF-8", "CP932");
  if (cd == reinterpret_cast<iconv_t>(-1)) return "?";
  std::string out;
  std::string in = sjis;
  char* src = in.data();
  std::size_t src_left = in.size();
  while (src_left > 0) {
    char buffer[64];
    char* dst = buffer;
    std::size_t dst_left = sizeof buffer;
    const std::size_t done = iconv(cd, &src, &src_left, &dst, &dst_left);
    out.append(buffer, static_cast<std::size_t>(dst - buffer));
    if (done == static_cast<std::size_t>(-1) && errno != E2BIG) {
      out += '?';  // a byte that is no character: skip it
      ++src;
      --src_left;
    }
  }
  iconv_close(cd);
  for (char& c : out) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '.';
  }
  return out;
}

// Long texts show their first bytes and their length.
void PrintTo(const Sjis& text, std::ostream* os) {
  constexpr std::size_t kShown = 48;
  const std::string shown = text.bytes.substr(0, kShown);
  *os << '[';
  for (std::size_t i = 0; i < shown.size(); ++i) {
    char hex[4];
    const auto byte = static_cast<unsigned char>(shown[i]);
    std::snprintf(hex, sizeof hex, "%s%02X", i == 0 ? "" : " ", byte);
    *os << hex;
  }
  if (text.bytes.size() > kShown) *os << " ... " << text.bytes.size() << " bytes";
  *os << "] \"" << as_utf8(shown) << '"';
}

Sjis sjis_of(std::string_view text) { return {std::string(text)}; }

TEST(Zenkaku, ConvertsCharacterByCharacter) {
  const struct {
    std::string_view text;
    std::string_view full_width;
  } rows[] = {
      {"", ""},
      {" 3+4", "　３＋４"},
      {"10-9", "１０－９"},
      {" 80", "　８０"},
      {" 100", "　１００"},
      {"-5", "－５"},
      {"Az", "Ａｚ"},
      {"ぬぺろの　もきさる", "ぬぺろの　もきさる"},
      // Trail bytes 0x5C and 0x7C belong to their characters, not backslash and bar.
      {"ソ表ポ", "ソ表ポ"},
      {"表1", "表１"},
      {"｡｢｣､･ｦｧｨｩｪｫｬｭｮｯ", "。「」、・ヲァィゥェォャュョッ"},
      {"ｰｱｲｳｴｵｶｷｸｹｺｻｼｽｾｿ", "ーアイウエオカキクケコサシスセソ"},
      {"ﾀﾁﾂﾃﾄﾅﾆﾇﾈﾉﾊﾋﾌﾍﾎﾏ", "タチツテトナニヌネノハヒフヘホマ"},
      {"ﾐﾑﾒﾓﾔﾕﾖﾗﾘﾙﾚﾛﾜﾝﾞﾟ", "ミムメモヤユヨラリルレロワン゛゜"},
      // Sound marks are never merged into the kana before them.
      {"ｶﾞﾊﾟ", "カ゛ハ゜"},
      // A lone lead byte at the end is copied as it is.
      {"1\x82", "１\x82"},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(sjis_of(sjis::zenkaku(row.text)), sjis_of(row.full_width))
        << testing::PrintToString(sjis_of(row.text));
  }
  EXPECT_EQ(sjis::zenkaku(" 100").size(), 8u);
}

// The codes are the point here: each printable ASCII byte takes the code its
// full-width twin has on the table of the conversion.
TEST(Zenkaku, PrintableAsciiCodes) {
  const struct {
    unsigned char first;
    unsigned char last;
    unsigned code;  // of `first`; the run counts up from it
  } rows[] = {
      {0x20, 0x20, 0x8140}, {0x21, 0x21, 0x8149}, {0x22, 0x22, 0x8168}, {0x23, 0x23, 0x8194},
      {0x24, 0x24, 0x8190}, {0x25, 0x25, 0x8193}, {0x26, 0x26, 0x8195}, {0x27, 0x27, 0x8166},
      {0x28, 0x28, 0x8169}, {0x29, 0x29, 0x816A}, {0x2A, 0x2A, 0x8196}, {0x2B, 0x2B, 0x817B},
      {0x2C, 0x2C, 0x8143}, {0x2D, 0x2D, 0x817C}, {0x2E, 0x2E, 0x8144}, {0x2F, 0x2F, 0x815E},
      {0x30, 0x39, 0x824F}, {0x3A, 0x3A, 0x8146}, {0x3B, 0x3B, 0x8147}, {0x3C, 0x3C, 0x8183},
      {0x3D, 0x3D, 0x8181}, {0x3E, 0x3E, 0x8184}, {0x3F, 0x3F, 0x8148}, {0x40, 0x40, 0x8197},
      {0x41, 0x5A, 0x8260}, {0x5B, 0x5B, 0x816D}, {0x5C, 0x5C, 0x818F}, {0x5D, 0x5D, 0x816E},
      {0x5E, 0x5E, 0x814F}, {0x5F, 0x5F, 0x8151}, {0x60, 0x60, 0x814D}, {0x61, 0x7A, 0x8281},
      {0x7B, 0x7B, 0x816F}, {0x7C, 0x7C, 0x8162}, {0x7D, 0x7D, 0x8170}, {0x7E, 0x7E, 0x8150},
  };
  int covered = 0;
  for (const auto& row : rows) {
    for (unsigned byte = row.first; byte <= row.last; ++byte, ++covered) {
      const unsigned code = row.code + (byte - row.first);
      const std::string expected{static_cast<char>(code >> 8), static_cast<char>(code & 0xFF)};
      EXPECT_EQ(sjis_of(sjis::zenkaku(std::string(1, static_cast<char>(byte)))), sjis_of(expected));
    }
  }
  EXPECT_EQ(covered, 0x7E - 0x20 + 1);
}

// Control bytes, 0x7F, 0x80, 0xA0, 0xFD-0xFF and lone lead bytes.
TEST(Zenkaku, BytesWithoutTwinStaySingle) {
  for (unsigned byte = 0; byte <= 0xFF; ++byte) {
    if ((byte >= 0x20 && byte <= 0x7E) || (byte >= 0xA1 && byte <= 0xDF)) continue;
    const std::string text(1, static_cast<char>(byte));
    EXPECT_EQ(sjis_of(sjis::zenkaku(text)), sjis_of(text));
  }
}

TEST(Moji, TakesCharactersByPosition) {
  const std::string long_text(40000, 'a');
  const struct {
    std::string_view text;
    int start;
    int count;
    std::string_view taken;
  } rows[] = {
      {"　３＋４", 1, 2, "　３"},
      {"　３＋４", 3, 1, "＋"},
      {"　３＋４", 4, 32767, "４"},
      {"１０－９", 3, 1, "－"},
      {"１０－９", 1, 2, "１０"},
      {"１０－９", 2, 10, "０－９"},
      {"１０－９", 2, 0, ""},
      {"１０－９", 5, 1, ""},
      {"１０－９", 32767, 32767, ""},
      {"", 1, 1, ""},
      {"ソ表ポ", 2, 1, "表"},
      {" 3+4", 2, 3, "3+4"},
      {"a\x82", 2, 1, "\x82"},
      // 32767 and more mean the whole rest, however long it is.
      {long_text, 1, 32767, long_text},
      {long_text, 2, 40000, std::string_view(long_text).substr(1)},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(sjis_of(sjis::moji(row.text, row.start, row.count)), sjis_of(row.taken))
        << "start " << row.start << ", count " << row.count;
  }
}

TEST(Moji, OutOfRangeArgumentIsARunTimeError) {
  const struct {
    int start;
    int count;
  } rows[] = {{0, 1}, {-1, 1}, {std::numeric_limits<int>::min(), 1}, {1, -1}, {0, -1}};
  for (const auto& row : rows) {
    try {
      sjis::moji("　３＋４", row.start, row.count);
      ADD_FAILURE() << "no error for start " << row.start << ", count " << row.count;
    } catch (const mokisaru::RuntimeError& error) {
      EXPECT_EQ(error.number(), 5);
      EXPECT_EQ(sjis_of(error.message()), sjis_of("引数が有効範囲にありません"));
      EXPECT_EQ(error.place(), "moji");
    }
  }
}

TEST(Suuti, ReadsTheNumberAtTheStart) {
  const struct {
    std::string_view text;
    double value;
  } rows[] = {
      {"　３", 3},
      {"１０", 10},
      {"", 0},
      {"１＋２", 1},
      {"　１", 1},
      {" 80", 80},
      {"－５", -5},
      {"+7", 7},
      {"＋７", 7},
      // Blanks are skipped anywhere, full-width spaces included.
      {"\t\n 42", 42},
      {"1 2", 12},
      {"1\r\n2", 12},
      {"- 5", -5},
      {"１　２", 12},
      // Decimal point and exponent.
      {"3.5", 3.5},
      {".5", 0.5},
      {"5.", 5},
      {"1.2.3", 1.2},
      {"０．２５", 0.25},
      {"007", 7},
      {"0.05", 0.05},
      {"1E3", 1000},
      {"1e3", 1000},
      {"2D2", 200},
      {"2d-2", 0.02},
      {"１Ｅ＋２", 100},
      {"1E-2", 0.01},
      {"1E", 1},
      {"1E+", 1},
      {"1EX", 1},
      {"E5", 0},
      // A comma ends the text.
      {"12,34", 12},
      {"１２，３４", 12},
      {",5", 0},
      // Nothing to read.
      {"abc", 0},
      {"+", 0},
      {"-", 0},
      {".", 0},
      {"--5", 0},
      {"ア3", 0},
      {"表1", 0},
      {"3ア", 3},
      {"3ｱ", 3},
  };
  for (const auto& row : rows) {
    EXPECT_DOUBLE_EQ(sjis::suuti(row.text), row.value) << testing::PrintToString(sjis_of(row.text));
  }
}

TEST(Suuti, HugeInputsStayDefined) {
  const double inf = std::numeric_limits<double>::infinity();
  const std::string nines(50, '9');
  const struct {
    std::string text;
    double value;
  } rows[] = {
      {std::string(100000, '9'), inf},
      {"1E" + nines, inf},
      {"-1E400", -inf},
      {"1E-" + nines, 0},
      {"-1E-400", 0},
      {"0." + std::string(500, '0') + "1E505", 1e4},
      {"1" + std::string(400, '0') + "E-400", 1},
      {"0E" + nines, 0},
      {std::string(100000, ' ') + "7", 7},
  };
  for (const auto& row : rows) {
    const double value = sjis::suuti(row.text);
    EXPECT_DOUBLE_EQ(value, row.value) << row.text.substr(0, 40);
    EXPECT_FALSE(std::signbit(value) && value == 0) << "negative zero";
  }
}

}  // namespace
