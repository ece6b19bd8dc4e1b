// Terminal input on its way to the toolkit. Whatever arrives (keys,
// characters, half or garbled escape sequences and mouse reports), a typed
// character reaches the toolkit as one whole, printable Shift-JIS character,
// and a sequence the terminal sent never leaks out as typed text.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <string>

#include "fuzz_check.h"
#include "text/sjis.h"
#include "toolkit/event.h"
#include "toolkit/terminal/input_decoder.h"
#include "toolkit/terminal/terminal_text.h"

namespace {

using fuzz::check;

// One whole character: a single printable byte, or a lead byte and a trail byte.
bool is_one_printable_character(const std::string& text) {
  if (text.size() == 1) {
    const auto b = static_cast<unsigned char>(text[0]);
    return b >= 0x20 && b != 0x7F && !sjis::is_lead_byte(b);
  }
  return text.size() == 2 && sjis::is_lead_byte(static_cast<unsigned char>(text[0])) &&
         sjis::is_trail_byte(static_cast<unsigned char>(text[1]));
}

void check_events(const std::deque<tk::Event>& events) {
  for (const tk::Event& e : events) {
    if (e.type == tk::Event::Type::MousePress || e.type == tk::Event::Type::MouseRelease) {
      check(e.row >= 0 && e.col >= 0, "a mouse report names a terminal cell");
      check(e.button == 1 || e.button == 3, "only the left and right buttons click");
      continue;
    }
    if (e.type != tk::Event::Type::Key) continue;
    if (e.key == tk::Key::Char || e.key == tk::Key::Alt) {
      check(is_one_printable_character(e.text), "a typed character is one whole printable character");
    }
  }
}

constexpr tk::Key kKeys[] = {tk::Key::None, tk::Key::Enter, tk::Key::Tab, tk::Key::BackTab, tk::Key::Up,
                             tk::Key::Down, tk::Key::Left, tk::Key::Right, tk::Key::Home, tk::Key::End,
                             tk::Key::Backspace, tk::Key::Delete, tk::Key::F10};

}  // namespace

// The input is a script: most bytes are characters as curses reads them;
// 0xF0 brings a wide character in the next two bytes, 0xF1 a key curses
// decoded, 0xF3 the end of what was available. Mouse reports come as the
// characters the terminal sends.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const tk::term::SjisCodec codec;
  std::deque<tk::Event> events;
  tk::term::InputDecoder decoder(codec, events);
  for (std::size_t i = 0; i < size; ++i) {
    const std::uint8_t b = data[i];
    const bool has_next = i + 1 < size;
    if (b == 0xF0 && i + 2 < size) {
      decoder.character(static_cast<wchar_t>(data[i + 1] << 8 | data[i + 2]));
      i += 2;
    } else if (b == 0xF1 && has_next) {
      decoder.key(kKeys[data[++i] % (sizeof kKeys / sizeof kKeys[0])]);
    } else if (b == 0xF3) {
      decoder.end_of_input();
    } else {
      decoder.character(static_cast<wchar_t>(b));
    }
  }
  decoder.end_of_input();
  check_events(events);

  // A complete CSI sequence the toolkit does not know, in one read, yields
  // nothing at all, however it is dressed.
  std::deque<tk::Event> quiet;
  tk::term::InputDecoder sequence(codec, quiet);
  sequence.character(0x1B);
  sequence.character(L'[');
  for (std::size_t i = 0; i < size && i < 32; ++i) sequence.character(static_cast<wchar_t>(0x30 + data[i] % 16));
  sequence.character(L'q');
  sequence.end_of_input();
  check(quiet.empty(), "an unknown CSI sequence is swallowed whole");
  return 0;
}
