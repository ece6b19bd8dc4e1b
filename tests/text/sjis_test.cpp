// SPDX-License-Identifier: MIT
#include "text/sjis.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Taking unsigned values lets codes above 0x7F be written as plain hex, with no cast for each.
std::string bytes(std::vector<unsigned char> values) { return {values.begin(), values.end()}; }

// Every other piece of the program relies on literals being Shift-JIS.
TEST(Literals, AreCompiledToShiftJis) {
  // Nine characters of two bytes each; the space among them is the full-width one, 0x81 0x40.
  EXPECT_EQ(std::string("ぬぺろの　もきさる"), bytes({0x82, 0xCA, 0x82, 0xD8, 0x82, 0xEB, 0x82, 0xCC, 0x81,
                                                      0x40, 0x82, 0xE0, 0x82, 0xAB, 0x82, 0xB3, 0x82, 0xE9}));
}

// The rows sit on both sides of each edge of the two lead ranges, 0x81-0x9F and 0xE0-0xFC.
// Half-width katakana such as 0xB1 lie between them and are single bytes.
TEST(IsLeadByte, FixedRanges) {
  const struct {
    unsigned char byte;
    bool lead;
  } rows[] = {
      {0x00, false}, {0x41, false}, {0x7F, false}, {0x80, false}, {0x81, true},  {0x9F, true},  {0xA0, false},
      {0xB1, false}, {0xDF, false}, {0xE0, true},  {0xFC, true},  {0xFD, false}, {0xFF, false},
  };
  // The conversion to int makes a failure show the byte as a number instead of a raw character.
  for (const auto& row : rows) EXPECT_EQ(sjis::is_lead_byte(row.byte), row.lead) << int{row.byte};
}

// "ソ" and "表" end in 0x5C, the backslash: the trail byte never counts as a
// character of its own.
TEST(CharCount, DoubleByteCharacterCountsOnce) {
  const struct {
    std::string_view text;
    std::size_t count;
  } rows[] = {
      {"", 0},    {"abc", 3},   {"ぬぺろの　もきさる", 9}, {"a表b", 3}, {"ソ表", 2},
      {"ｱｲｳ", 3}, {"a\x82", 2},  // a lone lead byte at the end is one character
  };
  for (const auto& row : rows) {
    EXPECT_EQ(sjis::char_count(row.text), row.count) << testing::PrintToString(row.text);
  }
}

// Asking for more characters than there are gives the length of the text: "a表b" is 1 + 2 + 1
// bytes, so 9 characters give offset 4. A lone lead byte is passed over as one byte, never beyond
// the end.
TEST(CharOffset, SkipsWholeCharacters) {
  const struct {
    std::string_view text;
    std::size_t chars;
    std::size_t offset;
  } rows[] = {
      {"a表b", 0, 0}, {"a表b", 1, 1}, {"a表b", 2, 3},  {"a表b", 3, 4},
      {"a表b", 9, 4}, {"", 1, 0},     {"a\x82", 2, 2},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(sjis::char_offset(row.text, row.chars), row.offset)
        << testing::PrintToString(row.text) << " " << row.chars;
  }
}

// The result is the largest cut within the limit that falls between characters: 3 bytes of "ぬぺ"
// would split the second one, so 2 remain. A lone lead byte at the end counts as whole and is
// kept.
TEST(WholeCharsPrefix, NeverEndsInsideACharacter) {
  const struct {
    std::string_view text;
    std::size_t max_bytes;
    std::size_t prefix;
  } rows[] = {
      {"ぬぺ", 3, 2}, {"ぬぺ", 4, 4}, {"ぬぺ", 100, 4}, {"aぬ", 2, 1},
      {"aぬ", 0, 0},  {"", 5, 0},     {"abc", 2, 2},    {"a\x82", 2, 2},
  };
  for (const auto& row : rows) {
    EXPECT_EQ(sjis::whole_chars_prefix(row.text, row.max_bytes), row.prefix)
        << testing::PrintToString(row.text) << " " << row.max_bytes;
  }
}

}  // namespace
