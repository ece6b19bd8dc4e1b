// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "toolkit/text_layout.h"

namespace tk {
namespace {

std::vector<std::string> lines_of(std::string_view text, int width) {
  std::vector<std::string> out;
  for (const LineSpan& span : wrap_lines(text, width)) {
    out.emplace_back(text.substr(span.begin, span.end - span.begin));
  }
  return out;
}

std::vector<LineSpan> every_line(const WrappedLines& lines) {
  std::vector<LineSpan> out;
  for (std::size_t i = 0; i < lines.count(); ++i) out.push_back(lines[i]);
  return out;
}

struct WrapCase {
  const char* what;
  std::string text;
  int width;
  std::vector<std::string> lines;
};

class Wrap : public ::testing::TestWithParam<WrapCase> {};

TEST_P(Wrap, LinesAsTheBoxShowsThem) {
  const WrapCase& c = GetParam();
  EXPECT_EQ(lines_of(c.text, c.width), c.lines) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    TextBox, Wrap,
    ::testing::Values(WrapCase{"empty text is one empty line", "", 10, {""}},
                      WrapCase{"CR ends a line", "ab\rcd", 10, {"ab", "cd"}},
                      WrapCase{"CR LF is one break", "ab\r\ncd", 10, {"ab", "cd"}},
                      WrapCase{"a lone LF stays in the line", "ab\ncd", 10, {"ab\ncd"}},
                      WrapCase{"a final CR leaves an empty line", "ab\r", 10, {"ab", ""}},
                      WrapCase{
                          "wraps after the last space that fits", "one two three", 9, {"one two ", "three"}},
                      WrapCase{"wraps between double-byte characters", "あいうえお", 6, {"あいう", "えお"}},
                      WrapCase{"never inside a double-byte character", "aあいう", 4, {"aあ", "いう"}},
                      WrapCase{"a long word is cut at the edge", "abcdefgh", 3, {"abc", "def", "gh"}},
                      WrapCase{"space break wins over a later cut", "ab cdefg", 5, {"ab ", "cdefg"}}),
    [](const ::testing::TestParamInfo<WrapCase>& param) { return "case" + std::to_string(param.index); });

TEST(TextLayout, CaretStepsOverCrLfAndDoubleByteCharactersWhole) {
  const std::string text = "aあ\r\nb";
  EXPECT_EQ(char_step(text, 1), 2u);
  EXPECT_EQ(char_step(text, 3), 2u);
  EXPECT_EQ(previous_char(text, 5), 3u);
  EXPECT_EQ(previous_char(text, 3), 1u);
}

// Edits anywhere, whole characters or not, over text made of what changes
// wrapping: spaces, double-byte characters, CR, CR LF, a lone LF, a stray
// lead byte and a half-width kana (a byte that may also end a double-byte
// character).
TEST(WrappedLines, AfterEveryEditTheLinesAreThoseOfTheWholeTextWrappedAgain) {
  const std::vector<std::string> pieces = {"a", "bc", " ", "あ", "いう", "\r", "\r\n", "\n", "\x82", "\xb1"};
  std::mt19937 random(20261221);
  const auto pick = [&](std::size_t n) {
    return std::uniform_int_distribution<std::size_t>(0, n - 1)(random);
  };
  for (const int width : {1, 2, 3, 5, 8}) {
    std::string text;
    WrappedLines lines(text, width);
    for (int edit = 0; edit < 2000; ++edit) {
      const std::size_t pos = pick(text.size() + 1);
      const std::size_t removed = pick(3) == 0 ? std::min(text.size() - pos, pick(4)) : 0;
      std::string inserted;
      for (std::size_t n = pick(3); n > 0; --n) inserted += pieces[pick(pieces.size())];
      text.replace(pos, removed, inserted);
      lines.replaced(text, pos, inserted.size());
      ASSERT_EQ(every_line(lines), wrap_lines(text, width))
          << "width " << width << ", edit " << edit << " at " << pos << " of "
          << ::testing::PrintToString(text);
    }
  }
}

// The work an edit costs: the lines past it are moved, not wrapped again.
// The text handed over differs from the old one far below the edit as well,
// which only a layout that wrapped everything again would see.
TEST(WrappedLines, AnEditWrapsAgainOnlyTheLinesNearIt) {
  std::string text;
  for (int i = 0; i < 1000; ++i) text += "one two three four\r";  // "one two ", "three four"
  WrappedLines lines(text, 10);
  std::string edited = text;
  edited.insert(30, "x");
  std::string behind_its_back = edited;
  behind_its_back[edited.find("one two", 15000) + 3] = '\r';  // would make "one", "two three "
  lines.replaced(behind_its_back, 30, 1);
  EXPECT_EQ(every_line(lines), wrap_lines(edited, 10));
}

TEST(WrappedLines, AnOffsetAtTheStartOfAWrappedLineBelongsToThatLine) {
  const WrappedLines lines("one two\rthree", 4);  // "one ", "two", "three" cut as "thre", "e"
  const std::vector<std::size_t> expected = {0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2, 2, 3, 3};
  for (std::size_t offset = 0; offset < expected.size(); ++offset) {
    EXPECT_EQ(lines.line_of(offset), expected[offset]) << "offset " << offset;
  }
}

}  // namespace
}  // namespace tk
