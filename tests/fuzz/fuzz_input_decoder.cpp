// SPDX-License-Identifier: MIT
// Terminal input on its way to the toolkit. Whatever bytes arrive, cut into
// reads anywhere and at any times (keys, characters in the locale's
// encoding, half or garbled escape sequences, strings, mouse reports,
// pastes), a typed character reaches the toolkit as one whole, printable
// Shift-JIS character, a paste as text the text box can hold, a mouse report
// as a cell and a button it knows, a reply in its own form and only when
// asked for; a sequence the terminal sent never leaks out as typed text, and
// once the decoder's deadline has passed nothing it began holds later keys.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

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
using tk::term::Reply;

// The suspend character, as most terminals have it: ^Z.
constexpr unsigned char kSuspend = 0x1A;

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
      check(e.row >= 0 && e.col >= 0, "a press names a terminal cell");
      check(e.button == tk::kLeftButton || e.button == tk::kRightButton,
            "only the left and right buttons click");
      return;
    case Event::Type::MouseRelease:
      // One past column 223 is nowhere: outside every window.
      check((e.row >= 0 && e.col >= 0) || (e.row == -1 && e.col == -1), "a release names a cell or none");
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

void check_reply(const Reply& r, int& cursor_reports) {
  switch (r.kind) {
    case Reply::Kind::CursorPosition:
      check(++cursor_reports == 1, "a cursor position is a reply only when asked for, once");
      check(r.numbers.size() == 2, "a cursor position is a row and a column");
      return;
    case Reply::Kind::Palette:
      check(r.numbers.size() == 1, "a palette answer names one entry");
      check(!r.text.empty(), "a palette answer has a colour");
      for (const char c : r.text) check(c > ' ' && c < 0x7F, "a colour is printable ASCII");
      return;
    case Reply::Kind::PrimaryAttributes:
    case Reply::Kind::SecondaryAttributes: return;
  }
}

// The end of a read; the next comes a millisecond later, unless kCut is
// followed by kCut: nothing more comes until the decoder has given up
// waiting; kWait and a byte: that many times 10 ms pass before the next;
// kRepeat: the read comes again and again, past the longest paste kept.
// kCut never reaches the decoder; 0xFE and 0xFD on their own are as little
// UTF-8 as 0xFF.
constexpr std::uint8_t kCut = 0xFF, kRepeat = 0xFE, kWait = 0xFD;

std::string repeated_past_paste_limit(std::string_view read) {
  std::string out;
  while (!read.empty() && out.size() <= InputDecoder::kMaxPaste) out += read;
  return out;
}

// Lets the time run on to the decoder's deadline: then nothing it began is
// left open.
double fall_silent(InputDecoder& decoder, double now) {
  if (const std::optional<double> deadline = decoder.deadline()) {
    now = std::max(now, *deadline);
    decoder.expire(now);
  }
  check(!decoder.deadline(), "past its deadline nothing is begun");
  return now;
}

void decode_in_reads(const std::uint8_t* data, std::size_t size) {
  InputDecoder decoder(tk::term::sjis_codec(), *g_keys, kSuspend);
  // As at start-up, while the width probe waits for its answer.
  decoder.expect_cursor_report();
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  double now = 1000;
  for (std::size_t start = 0; start <= size;) {
    const std::size_t end = std::min(input.find(static_cast<char>(kCut), start), size);
    const std::string_view read = input.substr(start, end - start);
    decoder.feed(read, now);
    now += 0.001;
    start = end + 1;
    if (start < size && data[start] == kCut) {
      now = fall_silent(decoder, now);
      ++start;
    } else if (start < size && data[start] == kRepeat) {
      decoder.feed(repeated_past_paste_limit(read), now);
      ++start;
    } else if (start + 1 < size && data[start] == kWait) {
      now += data[start + 1] * 0.01;
      decoder.expire(now);
      start += 2;
    }
  }
  fall_silent(decoder, now);
  // Whatever came before, a key after a silence is a key.
  decoder.feed("q", now + 1);
  const std::vector<Event> events = decoder.take_events();
  for (const Event& e : events) check_event(e);
  check(!events.empty() && events.back().text == "q", "after a silence, a key is read as a key");
  int cursor_reports = 0;
  for (const Reply& r : decoder.take_replies()) check_reply(r, cursor_reports);
}

// A complete CSI sequence the toolkit does not know, in one read, yields
// nothing at all, however it is dressed.
void check_unknown_sequence_swallowed(const std::uint8_t* data, std::size_t size) {
  std::string sequence = "\x1b[";
  for (std::size_t i = 0; i < size && i < 40; ++i)
    sequence.push_back(static_cast<char>(0x20 + data[i] % 0x20));
  sequence.push_back('q');
  InputDecoder decoder(tk::term::sjis_codec(), *g_keys, kSuspend);
  decoder.feed(sequence, 0);
  check(decoder.take_events().empty() && decoder.take_replies().empty(),
        "an unknown CSI sequence is swallowed whole");
  check(!decoder.deadline(), "an unknown CSI sequence is read to its end");
}

// A string sequence holds anything but its ends (an OSC ends with BEL too)
// and what cancels it, and gives no event.
void check_strings_swallowed(const std::uint8_t* data, std::size_t size) {
  for (const char introducer : {']', 'P', '_', 'X', '^'}) {
    std::string sequence = {'\x1b', introducer};
    for (std::size_t i = 0; i < size; ++i) {
      const char c = static_cast<char>(data[i]);
      if (c != '\x1b' && c != '\x18' && c != '\x1a' && (introducer != ']' || c != '\x07'))
        sequence.push_back(c);
    }
    sequence += "\x1b\\";
    InputDecoder decoder(tk::term::sjis_codec(), *g_keys, kSuspend);
    decoder.feed(sequence, 0);
    check(decoder.take_events().empty() && !decoder.take_stop(), "a string sequence is swallowed whole");
    check(!decoder.deadline(), "a string sequence is read to its end");
  }
}

// A legacy mouse report is its three bytes, whatever they are: at most a
// click, and what follows is typed.
void check_x10_report(const std::uint8_t* data, std::size_t size) {
  if (size < 3) return;
  InputDecoder decoder(tk::term::sjis_codec(), *g_keys, kSuspend);
  decoder.feed("\x1b[M" + std::string(reinterpret_cast<const char*>(data), 3) + "q", 0);
  const std::vector<Event> events = decoder.take_events();
  check(!events.empty() && events.size() <= 2 && events.back().text == "q", "an X10 report is three bytes");
  if (events.size() == 2) check(events[0].type != Event::Type::Key, "an X10 report is no key");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzz::use_utf8_locale();
  g_keys = tk::term::load_terminal_description("xterm-256color", 1).keys;
  return 0;
}

// The input is the bytes the terminal sends, cut into reads by kCut.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  decode_in_reads(data, size);
  check_unknown_sequence_swallowed(data, size);
  check_strings_swallowed(data, size);
  check_x10_report(data, size);
  return 0;
}
