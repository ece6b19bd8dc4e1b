// SPDX-License-Identifier: MIT
// The colour question: who is asked, and what the replies of the terminals
// measured mean for the colours.

#include "toolkit/terminal/colour_probe.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using tk::term::ColourDepth;
using tk::term::ColourProbe;
using tk::term::Reply;
using Kind = tk::term::Reply::Kind;

Reply palette(int index, std::string colour) { return {Kind::Palette, {index}, std::move(colour)}; }
Reply secondary(std::vector<int> numbers) { return {Kind::SecondaryAttributes, std::move(numbers), {}}; }
Reply primary(std::vector<int> numbers) { return {Kind::PrimaryAttributes, std::move(numbers), {}}; }

const Reply kBrown = palette(130, "rgb:afaf/5f5f/0000");
const Reply kPrimary = primary({62, 22});

TEST(ColourQuestion, GoesToTerminalsThatCountFewColoursSaveTheLinuxConsole) {
  struct Case {
    const char* term;
    ColourDepth described;
    bool asked;
  };
  const Case cases[] = {
      {"xterm", ColourDepth::Eight, true},
      {"mlterm", ColourDepth::Eight, true},
      {"screen", ColourDepth::Eight, true},
      {"rxvt-unicode", ColourDepth::Sixteen, true},
      {"linux", ColourDepth::Eight, false},
      {"linux-16color", ColourDepth::Sixteen, false},
      {"xterm-256color", ColourDepth::Palette256, false},
      {"xterm-direct", ColourDepth::Direct, false},
      {"vt100", ColourDepth::None, false},
  };
  for (const Case& c : cases) {
    const ColourProbe probe(c.term, c.described);
    EXPECT_EQ(!probe.request().empty(), c.asked) << c.term;
    EXPECT_EQ(probe.awaiting(), c.asked) << c.term;
    EXPECT_EQ(probe.depth(), c.described) << c.term;
  }
}

// Palette entry 130, the secondary attributes, and the primary ones last,
// whose reply every terminal sends, after the others.
TEST(ColourQuestion, AsksForTheEntryThenWhoAnswersThenTheEnd) {
  EXPECT_EQ(ColourProbe("xterm", ColourDepth::Eight).request(), "\x1b]4;130;?\x07\x1b[>c\x1b[c");
}

// The replies of the terminals measured, in the order they come, and the
// colours after each.
struct Terminal {
  const char* name;
  std::vector<Reply> replies;
  std::vector<ColourDepth> after;
};

void PrintTo(const Terminal& t, std::ostream* os) { *os << t.name; }

class Replies : public testing::TestWithParam<Terminal> {};

TEST_P(Replies, TellTheColours) {
  const Terminal& terminal = GetParam();
  ColourProbe probe("xterm", ColourDepth::Eight);
  for (std::size_t i = 0; i < terminal.replies.size(); ++i) {
    const ColourDepth before = probe.depth();
    EXPECT_TRUE(probe.awaiting()) << "reply " << i;
    EXPECT_EQ(probe.take(terminal.replies[i]), terminal.after[i] != before) << "reply " << i;
    EXPECT_EQ(probe.depth(), terminal.after[i]) << "reply " << i;
  }
  EXPECT_FALSE(probe.awaiting()) << "the primary attributes end the replies";
}

constexpr ColourDepth k8 = ColourDepth::Eight, k256 = ColourDepth::Palette256;

INSTANTIATE_TEST_SUITE_P(
    Measured, Replies,
    testing::Values(Terminal{"xterm", {kBrown, secondary({41, 379, 0}), kPrimary}, {k256, k256, k256}},
                    Terminal{"mlterm", {kBrown, secondary({24, 279, 0}), kPrimary}, {k256, k256, k256}},
                    Terminal{"urxvt", {kBrown, secondary({85, 95, 0}), kPrimary}, {k256, k256, k256}},
                    Terminal{"st", {kBrown, primary({6})}, {k256, k256}},
                    Terminal{"tmux", {secondary({84, 0, 0}), kPrimary}, {k256, k256}},
                    Terminal{"screen", {secondary({83, 40900, 0}), kPrimary}, {k8, k8}},
                    Terminal{"vt102", {primary({6})}, {k8}}),
    [](const auto& test) { return std::string(test.param.name); });

// A reply can come late, after the end, or twice: it changes the colours
// when it tells something new, and nothing else.
TEST(ColourReplies, ALateOrRepeatedReplyTellsOnlyWhatIsNew) {
  ColourProbe probe("xterm", ColourDepth::Eight);
  EXPECT_FALSE(probe.take(kPrimary));
  EXPECT_FALSE(probe.awaiting());
  EXPECT_TRUE(probe.take(kBrown));
  EXPECT_EQ(probe.depth(), ColourDepth::Palette256);
  EXPECT_FALSE(probe.take(kBrown));
  EXPECT_FALSE(probe.take(kPrimary));
  EXPECT_EQ(probe.depth(), ColourDepth::Palette256);
}

// Only entry 130 proves the set; under GNU screen nothing does, for screen
// says nothing of the terminal outside it.
TEST(ColourReplies, OnlyTheAskedEntryAnswersAndScreenKeepsEightColours) {
  ColourProbe other_entry("xterm", ColourDepth::Eight);
  EXPECT_FALSE(other_entry.take(palette(1, "rgb:cdcd/0000/0000")));
  EXPECT_EQ(other_entry.depth(), ColourDepth::Eight);

  ColourProbe screen("screen", ColourDepth::Eight);
  screen.take(secondary({83, 40900, 0}));
  EXPECT_FALSE(screen.take(kBrown));
  EXPECT_EQ(screen.depth(), ColourDepth::Eight);
}

// Replies to a question that was never asked change nothing.
TEST(ColourReplies, UnaskedRepliesChangeNothing) {
  for (ColourProbe probe :
       {ColourProbe("linux", ColourDepth::Eight), ColourProbe("xterm-256color", ColourDepth::Palette256)}) {
    const ColourDepth described = probe.depth();
    for (const Reply& reply : {kBrown, secondary({84, 0, 0}), secondary({83, 0, 0}), kPrimary}) {
      EXPECT_FALSE(probe.take(reply));
    }
    EXPECT_EQ(probe.depth(), described);
    EXPECT_FALSE(probe.awaiting());
  }
}

}  // namespace
