#include <gtest/gtest.h>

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
    ::testing::Values(
        WrapCase{"empty text is one empty line", "", 10, {""}},
        WrapCase{"CR ends a line", "ab\rcd", 10, {"ab", "cd"}},
        WrapCase{"CR LF is one break", "ab\r\ncd", 10, {"ab", "cd"}},
        WrapCase{"a lone LF stays in the line", "ab\ncd", 10, {"ab\ncd"}},
        WrapCase{"a final CR leaves an empty line", "ab\r", 10, {"ab", ""}},
        WrapCase{"wraps after the last space that fits", "one two three", 9, {"one two ", "three"}},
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

}  // namespace
}  // namespace tk
