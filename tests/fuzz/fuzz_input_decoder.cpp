// SPDX-License-Identifier: MIT
// Terminal input on its way to the toolkit. Whatever bytes arrive, cut into
// reads anywhere (keys, characters in the locale's encoding, half or garbled
// escape sequences, mouse reports, pastes), a typed character reaches the
// toolkit as one whole, printable Shift-JIS character, a paste as text the
// text box can hold, a mouse report as a cell and a button it knows, and a
// sequence the terminal sent never leaks out as typed text.

#include <algorithm>
#include <clocale>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "text/sjis.h"
#include "toolkit/event.h"
#include "toolkit/terminal/input_decoder.h"
#include "toolkit/terminal/terminal_description.h"
#include "toolkit/terminal/terminal_text.h"

namespace {

using fuzz::check;
using tk::Event;
using tk::term::InputDecoder;

// The keys xterm's description lists, as the backend passes them.
std::optional<tk::term::KeyStrings> g_keys;

// One whole character: a single printable byte, or a lead byte and a trail byte.
bool is_one_printable_character(std::string_view text) {
  if (text.size() == 1) {
    const auto b = static_cast<unsigned char>(text[0]);
    return b >= 0x20 && b != 0x7F && !sjis::is_lead_byte(b);
  }
  return text.size() == 2 && sjis::is_lead_byte(static_cast<unsigned char>(text[0])) &&
         sjis::is_trail_byte(static_cast<unsigned char>(text[1]));
}

// Text a text box can take: whole printable characters, and CR for a line break.
bool is_box_text(std::string_view text) {
  for (std::size_t pos = 0; pos < text.size();) {
    const std::size_t length = sjis::display_char_length(text, pos);
    const std::string_view character = text.substr(pos, length);
    if (character != "\r" && !is_one_printable_character(character)) return false;
    pos += length;
  }
  return true;
}

void check_event(const Event& e) {
  switch (e.type) {
    case Event::Type::MousePress:
    case Event::Type::MouseRelease:
      check(e.row >= 0 && e.col >= 0, "a mouse report names a terminal cell");
      check(e.button == tk::kLeftButton || e.button == tk::kRightButton,
            "only the left and right buttons click");
      return;
    case Event::Type::MouseWheel:
      check(e.row >= 0 && e.col >= 0, "a wheel report names a terminal cell");
      check(e.wheel == -1 || e.wheel == 1, "a wheel turns one notch up or down");
      return;
    case Event::Type::Paste:
      check(!e.text.empty(), "a paste holds text");
      check(e.text.size() <= InputDecoder::kMaxPaste, "a paste is kept to its limit");
      check(is_box_text(e.text), "a paste is whole printable characters and CR");
      return;
    case Event::Type::Key:
      if (e.key == tk::Key::Char || e.key == tk::Key::Alt) {
        check(is_one_printable_character(e.text), "a typed character is one whole printable character");
      }
      return;
    case Event::Type::Break:
    case Event::Type::Terminate: return;
  }
}

// The end of a read. After it, kCut again: nothing more comes for a while,
// so a pending Escape is the key; kRepeat: the read comes again and again,
// past the longest paste kept. kCut never reaches the decoder; 0xFE on its
// own is as little UTF-8 as 0xFF.
constexpr std::uint8_t kCut = 0xFF, kRepeat = 0xFE;

std::string repeated_past_paste_limit(std::string_view read) {
  std::string out;
  while (!read.empty() && out.size() <= InputDecoder::kMaxPaste) out += read;
  return out;
}

void decode_in_reads(const std::uint8_t* data, std::size_t size) {
  std::deque<Event> events;
  InputDecoder decoder(tk::term::sjis_codec(), *g_keys, events);
  // As at start-up, while the width probe waits for its answer.
  decoder.expect_cursor_report();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  for (std::size_t start = 0; start <= size;) {
    const std::size_t end = std::min(input.find(static_cast<char>(kCut), start), size);
    const std::string_view read = input.substr(start, end - start);
    decoder.feed(read);
    start = end + 1;
    if (start < size && data[start] == kCut) {
      decoder.flush_escape();
      ++start;
    } else if (start < size && data[start] == kRepeat) {
      decoder.feed(repeated_past_paste_limit(read));
      ++start;
    }
  }
  decoder.flush_escape();
  for (const Event& e : events) check_event(e);
}

// A complete CSI sequence the toolkit does not know, in one read, yields
// nothing at all, however it is dressed.
void check_unknown_sequence_swallowed(const std::uint8_t* data, std::size_t size) {
  std::string sequence = "\x1b[";
  for (std::size_t i = 0; i < size && i < 40; ++i)
    sequence.push_back(static_cast<char>(0x20 + data[i] % 0x20));
  sequence.push_back('q');
  std::deque<Event> events;
  InputDecoder decoder(tk::term::sjis_codec(), *g_keys, events);
  decoder.feed(sequence);
  decoder.flush_escape();
  check(events.empty(), "an unknown CSI sequence is swallowed whole");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  check(std::setlocale(LC_CTYPE, "C.UTF-8") != nullptr, "the C.UTF-8 locale is installed");
  g_keys = tk::term::load_terminal_description("xterm-256color", 1).keys;
  return 0;
}

// The input is the bytes the terminal sends, cut into reads by kCut.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  decode_in_reads(data, size);
  check_unknown_sequence_swallowed(data, size);
  return 0;
}
