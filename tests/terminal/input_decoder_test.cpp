// SPDX-License-Identifier: MIT
// The bytes a terminal sends, turned into the toolkit's events.

#include "toolkit/terminal/input_decoder.h"

#include <gtest/gtest.h>

#include <clocale>
#include <vector>

namespace {

using tk::Event;
using tk::Key;

// The end of one read: what follows comes in the next.
constexpr std::string_view kCut = "\xff\xfe|cut|";

std::string describe(const Event& e) {
  switch (e.type) {
    case Event::Type::Break: return "Break";
    case Event::Type::MousePress:
    case Event::Type::MouseRelease:
      return std::string(e.type == Event::Type::MousePress ? "press " : "release ") +
             std::to_string(e.button) + " " + std::to_string(e.row) + " " + std::to_string(e.col);
    case Event::Type::MouseWheel:
      return "wheel " + std::to_string(e.wheel) + " " + std::to_string(e.row) + " " + std::to_string(e.col);
    case Event::Type::Paste: return "paste:" + e.text;
    case Event::Type::Terminate:
    case Event::Type::Key: break;
  }
  return std::string(tk::key_name(e.key)) + (e.text.empty() ? "" : ":" + e.text);
}

struct Case {
  const char* what;
  std::string input;  // reads, cut apart by kCut
  std::vector<std::string> events;
};

class Decoding : public testing::TestWithParam<Case> {
 protected:
  static void SetUpTestSuite() { std::setlocale(LC_CTYPE, "C.UTF-8"); }
};

// What the terminal description says some keys send.
const tk::term::KeyStrings kKeys = {{"\x1b[1~", Key::Home}, {"\x1bOM", Key::Enter}, {"\x1b[4~", Key::End}};

std::vector<std::string> decode(std::string_view input) {
  const tk::term::SjisCodec codec;
  std::deque<Event> out;
  tk::term::InputDecoder decoder(codec, kKeys, out);
  for (;;) {
    const std::size_t cut = input.find(kCut);
    decoder.feed(input.substr(0, cut));
    if (cut == std::string_view::npos) break;
    input.remove_prefix(cut + kCut.size());
  }
  decoder.flush_escape();
  std::vector<std::string> got;
  for (const Event& e : out) got.push_back(describe(e));
  return got;
}

TEST_P(Decoding, GivesTheToolkitsEvents) { EXPECT_EQ(decode(GetParam().input), GetParam().events); }

std::string cut() { return std::string(kCut); }

INSTANTIATE_TEST_SUITE_P(
    Keys, Decoding,
    testing::Values(
        Case{"enter_tab_backspace", "\r\n\t\x7f\x08", {"Enter", "Enter", "Tab", "Backspace", "Backspace"}},
        Case{"typed_text_in_shift_jis", "a\xe3\x81\x82\xef\xbd\xb1", {"Char:a", "Char:あ", "Char:ｱ"}},
        Case{"characters_without_shift_jis_dropped",
             "\xc3\xa9\xf0\x9f\x98\x80"
             "b",
             {"Char:b"}},
        Case{"control_bytes_dropped", "\x01\x1a\xc2\x9b", {}}, Case{"ctrl_c_breaks", "\x03", {"Break"}},
        Case{"escape_alone", "\x1b", {"Escape"}}, Case{"escape_twice", "\x1b\x1b", {"Escape", "Escape"}},
        Case{"alt_key", "\x1bx\x1b\xe3\x81\x82", {"Alt:x", "Alt:あ"}},
        Case{"escape_then_enter", "\x1b\r", {"Escape", "Enter"}},
        Case{"escape_then_a_key_in_the_next_read", "\x1b" + cut() + "[A", {"Up"}},
        Case{"keys_of_the_terminal_description", "\x1b[1~\x1bOM\x1b[4~", {"Home", "Enter", "End"}},
        Case{"keys_outside_keypad_mode",
             "\x1b[A\x1bOB\x1b[C\x1b[D\x1b[H\x1b[F\x1b[Z",
             {"Up", "Down", "Right", "Left", "Home", "End", "BackTab"}},
        Case{"keys_with_a_tilde",
             "\x1b[3~\x1b[5~\x1b[6~\x1b[7~\x1b[8~\x1b[21~",
             {"Delete", "PageUp", "PageDown", "Home", "End", "F10"}},
        Case{"unknown_csi_swallowed", "\x1b[99~a\x1b[1;5Pb", {"Char:a", "Char:b"}},
        Case{"modified_cursor_key_swallowed", "\x1b[1;5A", {}}, Case{"ss3_swallowed", "\x1bOPe", {"Char:e"}},
        Case{"sequence_split_across_reads", "\x1b[1;" + cut() + "2Rf", {"Char:f"}},
        Case{"control_breaks_off_a_sequence", "\x1b[12\x03g", {"Break", "Char:g"}},
        Case{"escape_restarts_a_sequence", "\x1b[12\x1b[99~h", {"Char:h"}},
        Case{"delete_ends_a_sequence", "\x1b[1\x7fi", {"Char:i"}}),
    [](const testing::TestParamInfo<Case>& test) { return std::string(test.param.what); });

// A byte that is no character costs itself and nothing after it.
INSTANTIATE_TEST_SUITE_P(
    BrokenText, Decoding,
    testing::Values(Case{"stray_continuation_byte",
                         "ab\x80"
                         "cd",
                         {"Char:a", "Char:b", "Char:c", "Char:d"}},
                    Case{"lead_byte_then_ascii", "x\xc3yz", {"Char:x", "Char:y", "Char:z"}},
                    Case{"lead_byte_then_escape_sequence", "\xe3\x81\x1b[A", {"Up"}},
                    Case{"bytes_never_in_utf8", "\xff\xfeq", {"Char:q"}},
                    Case{"character_split_across_reads", "\xe3\x81" + cut() + "\x82", {"Char:あ"}},
                    Case{"sequence_breaks_off_at_a_character", "\x1b[1\xe3\x81\x82", {"Char:あ"}}),
    [](const testing::TestParamInfo<Case>& test) { return std::string(test.param.what); });

INSTANTIATE_TEST_SUITE_P(
    Mouse, Decoding,
    testing::Values(Case{"sgr_reports",
                         "\x1b[<0;10;5Mc\x1b[<0;10;5md\x1b[<2;1;1M\x1b[<18;3;4m",
                         {"press 1 4 9", "Char:c", "release 1 4 9", "Char:d", "press 3 0 0",
                          "release 3 3 2"}},
                    Case{"x10_reports_release_the_held_button",
                         "\x1b[M\"+,\x1b[M#+,",
                         {"press 3 11 10", "release 3 11 10"}},
                    // Past column 94 a legacy report's bytes are no UTF-8: they are read raw.
                    Case{"x10_report_far_right",
                         "\x1b[M \xc8!\x1b[M#\xc8!x",
                         {"press 1 0 167", "release 1 0 167", "Char:x"}},
                    Case{"x10_report_cut_short_by_an_escape", "\x1b[M !\x1b[A", {"Up"}},
                    Case{"wheel_notches",
                         "\x1b[<64;2;3M\x1b[<65;2;3M\x1b[M`##\x1b[Ma##",
                         {"wheel -1 2 1", "wheel 1 2 1", "wheel -1 2 2", "wheel 1 2 2"}},
                    Case{"motion_sideways_wheel_and_middle_button_ignored",
                         "\x1b[<1;2;2M\x1b[<66;2;2M\x1b[<32;2;2M\x1b[<35;2;2Me",
                         {"Char:e"}},
                    Case{"broken_sgr_report_leaks_nothing_after_it",
                         "\x1b[<0;5\x1bOA|\x1b[<0;5\x1b[<0;5;5M",
                         {"Up", "Char:|", "press 1 4 4"}},
                    Case{"malformed_sgr_reports_swallowed",
                         "\x1b[<0;0;5M\x1b[<;1;1M\x1b[<0;1M\x1b[<0;1;1;1Mf",
                         {"Char:f"}},
                    Case{"report_split_across_reads", "\x1b[<0;7" + cut() + ";2M", {"press 1 1 6"}}),
    [](const testing::TestParamInfo<Case>& test) { return std::string(test.param.what); });

// A paste is text, whatever it holds: its spaces, line breaks and escape
// sequences are never keys.
INSTANTIATE_TEST_SUITE_P(
    Pastes, Decoding,
    testing::Values(Case{"text_and_line_breaks",
                         "\x1b[200~a b\r\nc\nd\re\tf\x1b[201~x",
                         {"paste:a b\rc\rd\re f", "Char:x"}},
                    Case{"controls_and_sequences_inside_stay_text",
                         "\x1b[200~\x03\x1b[A\x1b[20\xe3\x81\x82\x1b[201~",
                         {"paste:[A[20あ"}},
                    Case{"split_anywhere",
                         "\x1b[20" + cut() + "0~\xe3" + cut() + "\x81\x82\x1b[2" + cut() + "01~",
                         {"paste:あ"}},
                    Case{"empty_paste_gives_nothing", "\x1b[200~\x1b[201~z", {"Char:z"}}),
    [](const testing::TestParamInfo<Case>& test) { return std::string(test.param.what); });

// A decoder of the terminal's bytes, and what it gives.
class Decoder : public testing::Test {
 protected:
  static void SetUpTestSuite() { std::setlocale(LC_CTYPE, "C.UTF-8"); }
  const tk::term::SjisCodec codec;
  std::deque<Event> out;
  tk::term::InputDecoder decoder{codec, {}, out};
};

TEST_F(Decoder, APasteIsKeptToItsLimit) {
  decoder.feed("\x1b[200~");
  for (int i = 0; i < 3; ++i) decoder.feed(std::string(tk::term::InputDecoder::kMaxPaste / 2, 'x'));
  decoder.feed("\x1b[201~q");
  ASSERT_EQ(out.size(), 2u);
  EXPECT_EQ(out[0].text.size(), tk::term::InputDecoder::kMaxPaste);
  EXPECT_EQ(describe(out[1]), "Char:q");
}

TEST_F(Decoder, TheCursorReportAnswersOnlyTheRequest) {
  decoder.feed("\x1b[1;3R");
  EXPECT_EQ(decoder.take_reported_column(), std::nullopt) << "nothing asked";
  decoder.expect_cursor_report();
  decoder.feed("a\x1b[1;");
  decoder.feed("2Rb\x1b[1;3R");
  EXPECT_EQ(decoder.take_reported_column(), 2);
  EXPECT_EQ(decoder.take_reported_column(), std::nullopt) << "taken once; a second report is no answer";
  ASSERT_EQ(out.size(), 2u) << "typed before and after it";
  EXPECT_EQ(describe(out[0]) + describe(out[1]), "Char:aChar:b");
}

TEST_F(Decoder, AnEscapeWaitsForWhatMayFollow) {
  decoder.feed("\x1b");
  EXPECT_TRUE(decoder.escape_pending());
  EXPECT_TRUE(out.empty());
  decoder.flush_escape();
  EXPECT_FALSE(decoder.escape_pending());
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(describe(out[0]), "Escape");
}

}  // namespace
