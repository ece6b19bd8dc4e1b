// SPDX-License-Identifier: MIT
#pragma once
// What a terminal sends in answer to a question the program asked it: never
// a key. The input decoder takes replies apart; whoever asked decides what
// an answer means, and one nobody asked for changes nothing.

#include <string>
#include <vector>

namespace tk::term {

struct Reply {
  enum class Kind {
    CursorPosition,       // CSI row ; column R
    Palette,              // OSC 4 ; index ; colour (BEL or ST)
    PrimaryAttributes,    // CSI ? ... c
    SecondaryAttributes,  // CSI > ... c
  };
  Kind kind = Kind::CursorPosition;
  // The numbers of the reply: the row and column (1-based) of a cursor
  // position, the palette index, the attributes' parameters.
  std::vector<int> numbers;
  // A palette entry's colour as the terminal spells it ("rgb:afaf/5f5f/0000").
  std::string text;
  bool operator==(const Reply&) const = default;
};

}  // namespace tk::term
