// What curses reads, turned into the toolkit's events.

#include "toolkit/terminal/input_decoder.h"

#include <gtest/gtest.h>

#include <clocale>
#include <variant>
#include <vector>

namespace {

using tk::Event;
using tk::Key;

// One thing curses hands over: a character, a decoded key, or the end of
// what was available in one read.
struct EndOfInput {};
using Item = std::variant<wchar_t, Key, EndOfInput>;

std::vector<Item> chars(std::wstring_view text) { return {text.begin(), text.end()}; }

std::vector<Item> operator+(std::vector<Item> a, const std::vector<Item>& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

const std::vector<Item> kEnd = {EndOfInput{}};

std::string describe(const Event& e) {
  if (e.type == Event::Type::Break) return "Break";
  if (e.type == Event::Type::MousePress || e.type == Event::Type::MouseRelease) {
    return std::string(e.type == Event::Type::MousePress ? "press " : "release ") +
           std::to_string(e.button) + " " + std::to_string(e.row) + " " + std::to_string(e.col);
  }
  static const char* const kNames[] = {"None", "Char", "Enter", "Escape", "Tab", "BackTab", "Up", "Down",
                                       "Left", "Right", "Home", "End", "PageUp", "PageDown",
                                       "Backspace", "Delete", "F10", "Alt"};
  return std::string(kNames[static_cast<int>(e.key)]) + (e.text.empty() ? "" : ":" + e.text);
}

struct Case {
  const char* what;
  std::vector<Item> input;
  std::vector<std::string> events;
};

class Decoding : public testing::TestWithParam<Case> {
 protected:
  static void SetUpTestSuite() { std::setlocale(LC_CTYPE, "C.UTF-8"); }
};

TEST_P(Decoding, GivesTheToolkitsEvents) {
  const tk::term::SjisCodec codec;
  std::deque<Event> out;
  tk::term::InputDecoder decoder(codec, out);
  for (const Item& item : GetParam().input) {
    if (const auto* wc = std::get_if<wchar_t>(&item)) decoder.character(*wc);
    if (const auto* key = std::get_if<Key>(&item)) decoder.key(*key);
    if (std::holds_alternative<EndOfInput>(item)) decoder.end_of_input();
  }
  std::vector<std::string> got;
  for (const Event& e : out) got.push_back(describe(e));
  EXPECT_EQ(got, GetParam().events);
}

INSTANTIATE_TEST_SUITE_P(
    Input, Decoding,
    testing::Values(
        Case{"enter_tab_backspace", chars(L"\r\n\t\x7f\x08") + kEnd,
             {"Enter", "Enter", "Tab", "Backspace", "Backspace"}},
        Case{"typed_text_in_shift_jis", chars(L"aあｱ") + kEnd, {"Char:a", "Char:あ", "Char:ｱ"}},
        Case{"characters_without_shift_jis_dropped", chars(L"\u00e9\U0001F600b") + kEnd, {"Char:b"}},
        Case{"control_bytes_dropped", chars(L"\x01\x1a\x9b") + kEnd, {}},
        Case{"ctrl_c_breaks", chars(L"\x03") + kEnd, {"Break"}},
        Case{"escape_alone", chars(L"\x1b") + kEnd, {"Escape"}},
        Case{"escape_twice", chars(L"\x1b\x1b") + kEnd, {"Escape", "Escape"}},
        Case{"alt_key", chars(L"\x1bx\x1bあ") + kEnd, {"Alt:x", "Alt:あ"}},
        Case{"escape_then_enter", chars(L"\x1b\r") + kEnd, {"Escape", "Enter"}},
        Case{"escape_then_decoded_key", chars(L"\x1b") + std::vector<Item>{Key::Up} + kEnd, {"Escape", "Up"}},
        Case{"decoded_keys", std::vector<Item>{Key::F10, Key::None, Key::Delete} + kEnd, {"F10", "Delete"}},
        Case{"unknown_csi_swallowed", chars(L"\x1b[99~a\x1b[1;5Pb") + kEnd, {"Char:a", "Char:b"}},
        Case{"sgr_mouse_reports", chars(L"\x1b[<0;10;5Mc\x1b[<0;10;5md\x1b[<2;1;1M\x1b[<18;3;4m") + kEnd,
             {"press 1 4 9", "Char:c", "release 1 4 9", "Char:d", "press 3 0 0", "release 3 3 2"}},
        Case{"x10_mouse_reports_release_the_held_button", chars(L"\x1b[M\"+,\x1b[M#+,") + kEnd,
             {"press 3 11 10", "release 3 11 10"}},
        Case{"x10_report_cut_short_by_an_escape", chars(L"\x1b[M !\x1b[A") + kEnd, {"Up"}},
        Case{"motion_wheel_and_middle_button_ignored",
             chars(L"\x1b[<1;2;2M\x1b[<64;2;2M\x1b[<32;2;2M\x1b[<35;2;2Me") + kEnd, {"Char:e"}},
        Case{"broken_sgr_report_leaks_nothing_after_it", chars(L"\x1b[<0;5\x1bOA|\x1b[<0;5\x1b[<0;5;5M") + kEnd,
             {"Up", "Char:|", "press 1 4 4"}},
        Case{"malformed_sgr_reports_swallowed", chars(L"\x1b[<0;0;5M\x1b[<;1;1M\x1b[<0;1M\x1b[<0;1;1;1Mf") + kEnd,
             {"Char:f"}},
        Case{"mouse_report_split_across_reads", chars(L"\x1b[<0;7") + kEnd + chars(L";2M") + kEnd,
             {"press 1 1 6"}},
        Case{"ss3_swallowed", chars(L"\x1bOPe") + kEnd, {"Char:e"}},
        Case{"cursor_keys_outside_keypad_mode", chars(L"\x1b[A\x1bOB\x1b[C\x1b[D\x1b[H\x1b[F") + kEnd,
             {"Up", "Down", "Right", "Left", "Home", "End"}},
        Case{"modified_cursor_key_swallowed", chars(L"\x1b[1;5A") + kEnd, {}},
        Case{"sequence_split_across_reads", chars(L"\x1b[1;") + kEnd + chars(L"2Rf") + kEnd, {"Char:f"}},
        Case{"control_breaks_off_a_sequence", chars(L"\x1b[12\x03g") + kEnd, {"Break", "Char:g"}},
        Case{"escape_restarts_a_sequence", chars(L"\x1b[12\x1b[99~h") + kEnd, {"Char:h"}},
        Case{"bad_byte_ends_a_sequence", chars(L"\x1b[1\x7fi") + kEnd, {"Char:i"}}),
    [](const testing::TestParamInfo<Case>& test) { return std::string(test.param.what); });

}  // namespace
