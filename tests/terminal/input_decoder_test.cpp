// SPDX-License-Identifier: MIT
// The bytes a terminal sends, turned into the toolkit's events and the
// replies to the program's questions.

#include "toolkit/terminal/input_decoder.h"

#include <gtest/gtest.h>

#include <vector>

#include "event_text.h"
#include "utf8.h"

namespace {

using namespace std::string_literals;
using term_test::describe;
using term_test::InUtf8;
using tk::Event;
using tk::Key;
using tk::term::InputDecoder;
using tk::term::Reply;

// In an input of the table: the end of one read, then 'c' (the next comes
// 10 ms later) or 's' (nothing comes until the decoder has given up waiting).
constexpr std::string_view kMark = "\xff\xfe|";
// The mark opens with two bytes that occur nowhere in UTF-8, so text in a case cannot be taken for
// one. The case bytes_never_in_utf8 does feed that pair, but with 'q' after it and not '|', so it
// is still passed on to the decoder.
std::string cut() { return std::string(kMark) + 'c'; }
std::string silence() { return std::string(kMark) + 's'; }

// The suspend character of the terminals in the table: ^Z.
constexpr unsigned char kSuspend = 0x1A;

// The kind's value is the index into kKinds, so the names must stand in the order of the
// enumerators; a kind added without a name here would read past the array. The parts are joined by
// spaces, and an empty text leaves no trailing space: numbers {130} and text "#af5f00" give "reply
// palette 130 #af5f00", and numbers {1, 2} alone give "reply cursor 1 2".
std::string describe(const Reply& r) {
  static constexpr const char* kKinds[] = {"cursor", "palette", "primary", "secondary"};
  std::string out = std::string("reply ") + kKinds[static_cast<int>(r.kind)];
  for (const int n : r.numbers) out += " " + std::to_string(n);
  return out + (r.text.empty() ? "" : " " + r.text);
}

// Everything the decoder gave: its events in order, then its replies, then
// "stop" if the suspend character came.
std::vector<std::string> taken(InputDecoder& decoder) {
  std::vector<std::string> got;
  // Events and replies come from separate queues, so the list does not show how they were
  // interleaved: keys typed after an answer still stand before it. The expected lists of the
  // Replies table and of the cursor report test are written in this order.
  for (const Event& e : decoder.take_events()) got.push_back(describe(e));
  for (const Reply& r : decoder.take_replies()) got.push_back(describe(r));
  if (decoder.take_stop()) got.push_back("stop");
  return got;
}

// What the terminal description says some keys send.
const tk::term::KeyStrings kKeys = {{"\x1b[1~", Key::Home}, {"\x1bOM", Key::Enter}, {"\x1b[4~", Key::End}};

// Feeds the reads of `input` and, where it falls silent and at its end,
// lets the decoder's deadline pass.
std::vector<std::string> decode(std::string_view input) {
  // Each case gets a decoder of its own, so nothing left half read by one case can reach the next.
  InputDecoder decoder(tk::term::sjis_codec(), kKeys, kSuspend);
  double now = 100;
  for (;;) {
    const std::size_t mark = input.find(kMark);
    // Without a mark, `mark` is npos and substr gives all that is left, which is the last read.
    decoder.feed(input.substr(0, mark), now);
    // The 10 ms are well under the Escape key's wait, so an escape at the end of one read can
    // still join the next: "\x1b", cut, "[A" is fed at 100 and 100.01 and gives "Up".
    now += 0.01;
    // The test for npos must come first, since the letter after the mark exists only if there is a
    // mark. The end of the input counts as silence too, which is why the case escape_alone needs
    // no silence() to get its "Escape".
    const bool silent = mark == std::string_view::npos || input[mark + kMark.size()] == 's';
    // With nothing begun there is no deadline, and the silence changes nothing.
    if (silent && decoder.deadline()) {
      // The clock jumps to the deadline itself, so the decoder gives up at the earliest moment it
      // may, and the next read is fed no earlier than that.
      now = *decoder.deadline();
      decoder.expire(now);
    }
    if (mark == std::string_view::npos) break;
    // This drops the mark's three bytes and the letter after them. A mark without its letter would
    // make the position exceed the size, and remove_prefix has no defined result then.
    input.remove_prefix(mark + kMark.size() + 1);
  }
  return taken(decoder);
}

// One row of the tables. `what` becomes part of the test's name, so it may hold only letters,
// digits and underscores and must be unique within its table. `input` is a std::string and not a C
// string because some reports contain NUL bytes.
struct Case {
  const char* what;
  std::string input;
  std::vector<std::string> output;
};

// GoogleTest finds this by argument-dependent lookup when it prints a parameter; otherwise it
// would fall back to dumping the bytes of the struct.
void PrintTo(const Case& c, std::ostream* os) { *os << c.what; }

class Decoding : public InUtf8<testing::TestWithParam<Case>> {};

// The whole list is compared, so an event too many fails as surely as one missing. An empty
// expected list therefore proves that the bytes were swallowed without a trace.
TEST_P(Decoding, GivesTheToolkitsEventsAndTheReplies) {
  EXPECT_EQ(decode(GetParam().input), GetParam().output);
}

// Passed as the last argument of each table, this names a test by its row instead of by its index,
// so that adding a row does not rename the others.
std::string name(const testing::TestParamInfo<Case>& test) { return test.param.what; }

// The same bytes can mean different things by their timing: escape, cut, "[A" is "Up", while
// escape, silence, "[A" is Escape and two typed characters. Some literals are split in two because
// a hex escape takes every hex digit that follows: "\x80b" would be read as one number, not as a
// byte and the letter b.
INSTANTIATE_TEST_SUITE_P(
    Keys, Decoding,
    testing::Values(
        Case{"enter_tab_backspace", "\r\n\t\x7f\x08", {"Enter", "Enter", "Tab", "Backspace", "Backspace"}},
        Case{"typed_text_in_shift_jis", "a\xe3\x81\x82\xef\xbd\xb1", {"Char:a", "Char:あ", "Char:ｱ"}},
        Case{"characters_without_shift_jis_dropped",
             "\xc3\xa9\xf0\x9f\x98\x80"
             "b",
             {"Char:b"}},
        Case{"control_bytes_dropped", "\x01\x18\xc2\x9b", {}}, Case{"ctrl_c_breaks", "\x03", {"Break"}},
        Case{"suspend_character_stops", "a\x1a", {"Char:a", "stop"}},
        Case{"escape_alone", "\x1b", {"Escape"}}, Case{"escape_twice", "\x1b\x1b", {"Escape", "Escape"}},
        Case{"alt_key", "\x1bx\x1b\xe3\x81\x82", {"Alt:x", "Alt:あ"}},
        Case{"escape_then_enter", "\x1b\r", {"Escape", "Enter"}},
        Case{"escape_then_a_key_in_the_next_read", "\x1b" + cut() + "[A", {"Up"}},
        Case{"escape_then_silence_then_a_key", "\x1b" + silence() + "[A", {"Escape", "Char:[", "Char:A"}},
        Case{"keys_of_the_terminal_description", "\x1b[1~\x1bOM\x1b[4~", {"Home", "Enter", "End"}},
        Case{"keys_outside_keypad_mode",
             "\x1b[A\x1bOB\x1b[C\x1b[D\x1b[H\x1b[F\x1b[Z",
             {"Up", "Down", "Right", "Left", "Home", "End", "BackTab"}},
        Case{"keys_with_a_tilde",
             "\x1b[3~\x1b[5~\x1b[6~\x1b[7~\x1b[8~\x1b[21~",
             {"Delete", "PageUp", "PageDown", "Home", "End", "F10"}},
        Case{"unknown_csi_swallowed", "\x1b[99~a\x1b[1;5Pb\x1b[?1;2$yc", {"Char:a", "Char:b", "Char:c"}},
        Case{"overlong_csi_swallowed_whole", "\x1b[" + std::string(5000, '1') + "~d", {"Char:d"}},
        Case{"modified_cursor_key_swallowed", "\x1b[1;5A", {}}, Case{"ss3_swallowed", "\x1bOPe", {"Char:e"}},
        // Some terminals send it for Shift+F3, which is no key here.
        Case{"unasked_cursor_report_swallowed", "\x1b[1;" + cut() + "2Rf", {"Char:f"}},
        Case{"control_breaks_off_a_sequence", "\x1b[12\x03g", {"Break", "Char:g"}},
        Case{"escape_restarts_a_sequence", "\x1b[12\x1b[99~h", {"Char:h"}},
        Case{"delete_ends_a_sequence", "\x1b[1\x7fi", {"Char:i"}},
        Case{"can_and_sub_cancel_a_sequence",
             "\x1b[12\x18j\x1b[3\x1ak\x1bO\x1al\x1b\x18m",
             {"Char:j", "Char:k", "Char:l", "Char:m"}},
        Case{"half_sequences_dropped_after_silence",
             "\x1b[12" + silence() + "n\x1bO" + silence() + "o",
             {"Char:n", "Char:o"}}),
    name);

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
    name);

// Expected cells are row first and count from 0, while reports give the column first and count
// from 1: "<0;10;5M" is "press 1 4 9". In the older form each byte is its value plus 32: in
// "\x1b[M\"+,", '"' is 34, thus 2, the third button; '+' is 43, column 10 from 0; ',' is 44, row
// 11. Its release, '#', carries the value 3 and names no button, so the decoder must remember
// which one is held. Inputs with a NUL need the `s` suffix, or the string would end there.
INSTANTIATE_TEST_SUITE_P(
    Mouse, Decoding,
    testing::Values(
        Case{"sgr_reports",
             "\x1b[<0;10;5Mc\x1b[<0;10;5md\x1b[<2;1;1M\x1b[<18;3;4m",
             {"press 1 4 9", "Char:c", "release 1 4 9", "Char:d", "press 3 0 0", "release 3 3 2"}},
        Case{"x10_reports_release_the_held_button",
             "\x1b[M\"+,\x1b[M#+,",
             {"press 3 11 10", "release 3 11 10"}},
        // Past column 94 a legacy report's bytes are no UTF-8: they are read raw.
        Case{"x10_report_far_right",
             "\x1b[M \xc8!\x1b[M#\xc8!x",
             {"press 1 0 167", "release 1 0 167", "Char:x"}},
        Case{"x10_report_split_over_reads",
             "\x1b[" + cut() + "M" + cut() + " " + cut() + "!" + cut() + "\"",
             {"press 1 1 0"}},
        // Past column 223 terminals send NUL: the press cannot be placed, and the
        // rest of the report is no key.
        Case{"x10_press_past_column_223_dropped", "\x1b[M \0Zq"s, {"Char:q"}},
        Case{"x10_release_past_column_223_ends_the_press_nowhere",
             "\x1b[M \xff!\x1b[M#\0!"s,
             {"press 1 0 222", "release 1 -1 -1"}},
        Case{"x10_report_is_three_bytes_whatever_they_are", "\x1b[M \x1b\x03[A", {"Char:[", "Char:A"}},
        Case{"x10_half_report_dropped_after_silence", "\x1b[M " + silence() + "ab", {"Char:a", "Char:b"}},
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
        Case{"sgr_report_split_across_reads", "\x1b[<0;7" + cut() + ";2M", {"press 1 1 6"}}),
    name);

// Strings the terminal sends unasked or in answer to questions: never keys,
// never text, whatever they hold.
INSTANTIATE_TEST_SUITE_P(
    Strings, Decoding,
    testing::Values(
        Case{"osc_ended_by_bel",
             "\x1b]11;rgb:0000/0000/0000\x07"
             "a",
             {"Char:a"}},
        Case{"osc_ended_by_st", "\x1b]11;rgb:0000/0000/0000\x1b\\b", {"Char:b"}},
        Case{"dcs_across_reads", "\x1bP>|XTerm(" + cut() + "380)\x1b" + cut() + "\\c", {"Char:c"}},
        Case{"apc_sos_and_pm", "\x1b_Gi=1;OK\x1b\\\x1bXsos\x1b\\\x1b^pm\x1b\\d", {"Char:d"}},
        Case{"only_an_osc_ends_with_bel", "\x1bPa\x07x\x1b\\\x1b_\x07y\x1b\\e", {"Char:e"}},
        Case{"controls_and_text_inside_are_no_keys", "\x1bP\x03\r\x07\xe3\x81\x82[A\x1b\\f", {"Char:f"}},
        Case{"can_and_sub_cancel_a_string", "\x1b]11;x\x18g\x1bPq\x1ah", {"Char:g", "Char:h"}},
        Case{"an_escape_in_a_string_begins_a_sequence",
             "\x1b]11;rgb\x1b[Ai\x1bPxy\x1bz",
             {"Up", "Char:i", "Alt:z"}},
        Case{"unterminated_string_dropped_after_silence", "\x1b]11;rgb" + silence() + "j", {"Char:j"}},
        Case{"string_cut_after_its_escape_dropped_after_silence",
             "\x1bPq\x1b" + silence() + "\\j",
             {"Char:\\", "Char:j"}},
        Case{"endless_string_dropped_whole", "\x1bP" + std::string(200000, 'x') + "\x1b\\k", {"Char:k"}}),
    name);

// Answers to the program's questions, taken apart.
INSTANTIATE_TEST_SUITE_P(
    Replies, Decoding,
    testing::Values(
        Case{"palette_ended_by_bel",
             "\x1b]4;130;rgb:afaf/5f5f/0000\x07",
             {"reply palette 130 rgb:afaf/5f5f/0000"}},
        Case{"palette_ended_by_st_across_reads",
             "a\x1b]4;1" + cut() + "30;#af5f00\x1b" + cut() + "\\b",
             {"Char:a", "Char:b", "reply palette 130 #af5f00"}},
        Case{"malformed_palette_answers_dropped",
             "\x1b]4;x;rgb:0/0/0\x07\x1b]4;1;\x07\x1b]4;1;a\x01\x62\x07\x1b]4;1;a;2;b\x07\x1b]4;1;" +
                 std::string(100, 'f') + "\x07",
             {}},
        Case{"primary_attributes",
             "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c",
             {"reply primary 64 1 2 6 9 15 16 17 18 21 22 28"}},
        Case{"secondary_attributes", "\x1b[>41;" + cut() + "380;0c", {"reply secondary 41 380 0"}},
        Case{"malformed_attributes_dropped", "\x1b[?1;;2c\x1b[>1:2c", {}}),
    name);

// A paste is text, whatever it holds: its spaces, line breaks and escape
// sequences are never keys.
INSTANTIATE_TEST_SUITE_P(Pastes, Decoding,
                         testing::Values(Case{"text_and_line_breaks",
                                              "\x1b[200~a b\r\nc\nd\re\tf\x1b[201~x",
                                              {"paste:a b\rc\rd\re f", "Char:x"}},
                                         Case{"controls_and_sequences_inside_stay_text",
                                              "\x1b[200~\x03\x1a\x1b[A\x1b[20\xe3\x81\x82\x1b[201~",
                                              {"paste:[A[20あ"}},
                                         Case{"split_anywhere",
                                              "\x1b[20" + cut() + "0~\xe3" + cut() + "\x81\x82\x1b[2" +
                                                  cut() + "01~",
                                              {"paste:あ"}},
                                         Case{"empty_paste_gives_nothing", "\x1b[200~\x1b[201~z", {"Char:z"}},
                                         // What came is the paste; then keys, clicks and Ctrl+C count again.
                                         Case{"unterminated_paste_ends_by_silence",
                                              "\x1b[200~abc" + silence() + "\x03x\x1b[<0;1;1M",
                                              {"paste:abc", "Break", "Char:x", "press 1 0 0"}}),
                         name);

// A decoder of the terminal's bytes, with time set by hand.
class Decoder : public InUtf8<> {
 protected:
  // GoogleTest builds a new fixture for each test, so this decoder starts empty. It has no key
  // strings from a terminal description and is given no suspend character, unlike the one in
  // decode().
  InputDecoder decoder{tk::term::sjis_codec(), {}};
};

// A lone escape may be the key or the start of a sequence, and only time tells them apart. The
// deadline counts from the read that brought it, here 10. Calling expire() early must be harmless:
// at 10.04 nothing may come out and the escape must stay pending.
TEST_F(Decoder, AnEscapeIsTheKeyOnceItsWaitIsOver) {
  EXPECT_EQ(decoder.deadline(), std::nullopt) << "nothing begun";
  decoder.feed("\x1b", 10);
  ASSERT_EQ(decoder.deadline(), 10 + InputDecoder::kEscapeSeconds);
  decoder.expire(10.04);
  EXPECT_EQ(taken(decoder), std::vector<std::string>{}) << "too soon";
  decoder.expire(10.05);
  EXPECT_EQ(taken(decoder), std::vector<std::string>{"Escape"});
  // Once the key is given nothing is pending, so there is no deadline left for a caller to wait
  // on.
  EXPECT_EQ(decoder.deadline(), std::nullopt);
}

// The strings end with an escape and a backslash, which may arrive in separate reads. If that
// escape had only the key's short wait, a slow terminal's answer would turn into Escape and a
// typed backslash. All rounds share one decoder and each starts again at 10, which works because
// the terminator closes the string and leaves nothing open.
TEST_F(Decoder, TheEscapeOfAStringsTerminatorWaitsAsTheStringDoes) {
  for (const std::string_view begun : {"\x1b]11;rgb:0000/0000/0000", "\x1bP>|term", "\x1b_x"}) {
    SCOPED_TRACE(testing::PrintToString(std::string(begun)));
    decoder.feed(begun, 10);
    decoder.feed("\x1b", 10.01);
    ASSERT_EQ(decoder.deadline(), 10.01 + InputDecoder::kOpenSeconds) << "not the Escape key's wait";
    // This is 80 ms after the escape: past the Escape key's wait, yet before the string's own
    // deadline, so expire() must leave the string open for the backslash that follows.
    decoder.expire(10.09);
    decoder.feed("\\k", 10.09);
    EXPECT_EQ(taken(decoder), std::vector<std::string>{"Char:k"}) << "no Escape, no backslash";
  }
}

TEST_F(Decoder, APasteStaysOpenWhileBytesKeepComing) {
  decoder.feed("\x1b[200~", 0);
  decoder.feed("a", 0.9);
  decoder.feed("b", 1.8);
  decoder.expire(1.85);
  EXPECT_EQ(taken(decoder), std::vector<std::string>{});
  ASSERT_EQ(decoder.deadline(), 1.8 + InputDecoder::kOpenSeconds);
  // A full second after "b" the paste ends without its closing sequence: what came is handed over
  // as "paste:ab", and the "c" that follows is a key again.
  decoder.expire(2.8);
  decoder.feed("c", 2.9);
  EXPECT_EQ(taken(decoder), (std::vector<std::string>{"paste:ab", "Char:c"}));
}

// Three halves of the limit are sent, so the last half is over it and is dropped. The closing
// sequence must still be recognised beyond the limit, or the "q" after it would be lost in the
// paste.
TEST_F(Decoder, APasteIsKeptToItsLimit) {
  decoder.feed("\x1b[200~", 0);
  for (int i = 0; i < 3; ++i) decoder.feed(std::string(InputDecoder::kMaxPaste / 2, 'x'), 0);
  decoder.feed("\x1b[201~q", 0);
  const std::vector<Event> events = decoder.take_events();
  // Fatal on purpose: the lines below index both events.
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].text.size(), InputDecoder::kMaxPaste);
  EXPECT_EQ(describe(events[1]), "Char:q");
}

// A cursor report counts as a reply only if it begins after the request. The first one here is
// complete before it, and the second has begun before it and ends after it; both are swallowed,
// and the request stays open.
TEST_F(Decoder, TheCursorReportAnswersOnlyTheRequest) {
  decoder.feed("\x1b[1;3R\x1b[1;", 0);
  // The request is made between the two halves of a report, to show that the report's beginning
  // decides and not its end.
  decoder.expect_cursor_report();
  decoder.feed("3R", 0);
  EXPECT_EQ(taken(decoder), std::vector<std::string>{}) << "nothing asked, or asked only once begun";
  decoder.feed("a\x1b[1;", 0);
  // Half a report does not yet settle the request; the final R does. After that the request is
  // used up, so "1;3R" at the end gives no second reply. The numbers are passed on as sent,
  // counted from 1, unlike mouse cells.
  EXPECT_TRUE(decoder.expecting_cursor_report()) << "half an answer";
  decoder.feed("2Rb\x1b[1;3R", 0);
  EXPECT_FALSE(decoder.expecting_cursor_report());
  EXPECT_EQ(taken(decoder), (std::vector<std::string>{"Char:a", "Char:b", "reply cursor 1 2"}))
      << "typed before and after it; a second report is no answer";
}

// Without a suspend character set, ^Z is dropped like other control bytes and "stop" does not
// appear; the Keys table has the opposite case, where the decoder is given one.
TEST_F(Decoder, WithoutASuspendCharacterCtrlZIsNothing) {
  decoder.feed("\x1a", 0);
  EXPECT_EQ(taken(decoder), std::vector<std::string>{});
}

}  // namespace
