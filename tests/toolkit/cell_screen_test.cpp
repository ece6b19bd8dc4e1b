// SPDX-License-Identifier: MIT
#include <gtest/gtest.h>

#include "toolkit/cell_screen.h"

namespace tk {
namespace {

const Rect kAll{0, 0, 25, 80};

TEST(CellScreen, DoubleByteCharacterTakesTwoCells) {
  CellScreen screen;
  EXPECT_EQ(screen.put_text(0, 0, "あa", kBlack, kWhite, kAll), 3);
  EXPECT_EQ(screen.at(0, 0).part, CellPart::Lead);
  EXPECT_EQ(screen.at(0, 1).part, CellPart::Trail);
  EXPECT_EQ(screen.at(0, 2).part, CellPart::Single);
  EXPECT_EQ(screen.row_text(0).substr(0, 3), "あa");
}

TEST(CellScreen, WritingOverEitherHalfWipesTheWholeCharacter) {
  for (int col : {0, 1}) {
    CellScreen screen;
    screen.put_text(0, 0, "あ", kBlack, kWhite, kAll);
    screen.put_text(0, col, "x", kBlack, kWhite, kAll);
    const int other = 1 - col;
    EXPECT_EQ(screen.at(0, other).byte, ' ') << "writing at column " << col;
    EXPECT_EQ(screen.at(0, other).part, CellPart::Single);
  }
}

TEST(CellScreen, CharacterCutByTheClipBecomesASpace) {
  CellScreen screen;
  screen.put_text(0, 0, "ああ", kBlack, kWhite, Rect{0, 0, 1, 3});
  EXPECT_EQ(screen.row_text(0).substr(0, 4), "あ  ");
  EXPECT_EQ(screen.at(0, 2).part, CellPart::Single);
}

TEST(CellScreen, InvalidShiftJisKeepsItsColumns) {
  // A lead byte before a byte that cannot end a character, and a lone lead
  // byte at the end, each stay one cell: what follows is not shifted.
  CellScreen screen;
  EXPECT_EQ(screen.put_text(0, 0,
                            "\x82\x0a"
                            "b\x82",
                            kBlack, kWhite, kAll),
            4);
  for (int col = 0; col < 4; ++col) EXPECT_EQ(screen.at(0, col).part, CellPart::Single);
  EXPECT_EQ(screen.at(0, 2).byte, 'b');
}

TEST(CellScreen, FindSkipsMatchesOnTheSecondHalfOfACharacter) {
  CellScreen screen;
  // "ア" is 83 41: its trail byte is an "A".
  screen.put_text(1, 0, "ア", kBlack, kWhite, kAll);
  screen.put_text(2, 5, "A", kBlack, kWhite, kAll);
  const auto pos = screen.find("A");
  EXPECT_EQ(pos.row, 2);
  EXPECT_EQ(pos.col, 5);
}

}  // namespace
}  // namespace tk
