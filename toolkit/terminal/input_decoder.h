// SPDX-License-Identifier: MIT
#pragma once
// Turns the bytes the terminal sends into the toolkit's events: characters
// in the locale's encoding, keys (the terminal description's strings, and
// the forms terminals send outside keypad mode), mouse reports (SGR 1006,
// and the legacy X10 form), bracketed pastes; and into the replies to the
// questions the program asks, which are never keys.
//
// Every escape sequence is read to its end by the rules of its kind (CSI,
// the strings OSC, DCS, APC, SOS and PM, the X10 report's three bytes), and
// one nobody asked for is dropped whole. Nothing stays open for good: a
// sequence or a paste that no byte has followed for a second is over. A
// byte that is no character costs nothing but itself.
//
// The decoder reads nothing itself and keeps no clock: the time comes in
// with the bytes, and deadline() says when it wants to hear again if no
// byte comes.

#include <cwchar>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "toolkit/event.h"
#include "toolkit/terminal/reply.h"
#include "toolkit/terminal/terminal_text.h"

namespace tk::term {

using KeyStrings = std::vector<std::pair<std::string, Key>>;

class InputDecoder {
 public:
  // The most a paste keeps, in Shift-JIS bytes; no text box holds more.
  static constexpr std::size_t kMaxPaste = 65536;
  // An Escape with nothing after it this long is the Escape key.
  static constexpr double kEscapeSeconds = 0.05;
  // A sequence or a paste with no byte after it this long is over.
  static constexpr double kOpenSeconds = 1.0;

  // `suspend`: the byte that stops the program, as the terminal's suspend
  // character would; none, and it is a control like any other.
  InputDecoder(const SjisCodec& codec, KeyStrings keys, std::optional<unsigned char> suspend = std::nullopt)
      : codec_(codec), keys_(std::move(keys)), suspend_(suspend) {}

  // Bytes as they came at `now` (seconds, any steady clock), any number at
  // a time: a character or a sequence may be cut anywhere and go on in the
  // next call.
  void feed(std::string_view bytes, double now);
  // When the decoder gives up waiting for the rest of what it has begun,
  // if no byte comes before; none while nothing is begun.
  std::optional<double> deadline() const;
  // No byte came until `now`: what was begun and is overdue is settled (an
  // Escape is the key, a paste ends with what came, a sequence is dropped).
  void expire(double now);

  // What the bytes gave so far, in order, each once.
  std::vector<Event> take_events() { return std::exchange(events_, {}); }
  std::vector<Reply> take_replies() { return std::exchange(replies_, {}); }
  // Whether the suspend byte came since the last call.
  bool take_stop() { return std::exchange(stop_, false); }

  // The next cursor position report begun from now on answers a request:
  // it becomes a reply. Unasked, "CSI row ; column R" is what some
  // terminals send for a key.
  void expect_cursor_report() { ++cursor_reports_due_; }
  bool expecting_cursor_report() const { return cursor_reports_due_ > 0; }

 private:
  enum class State { Ground, Escape, Csi, Ss3, String, X10Mouse, Paste };
  // The string sequences: only an OSC ends with BEL too, and only its text
  // is kept, as far as a palette answer needs.
  enum class StringKind { Osc, Other };

  bool escape_key_pending() const;
  void byte(unsigned char b);
  void multibyte(unsigned char b);
  void character(wchar_t wc);
  void plain(wchar_t wc);
  void after_escape(unsigned char b);
  void begin_csi();
  void broken_off(unsigned char b);
  void csi(unsigned char b);
  void ss3(unsigned char b);
  void end_csi(char final);
  bool known_key(std::string_view sequence);
  bool cursor_report(std::string_view params, char final);
  void device_attributes(std::string_view params);
  void typed(Key key, wchar_t wc);
  void sgr_mouse(bool press);
  void begin_string(StringKind kind);
  void string_byte(unsigned char b);
  void end_string();
  void x10_byte(unsigned char b);
  // A report of terminal cell (row, col), 0-based; `code` in the reports'
  // own terms: 0 left, 1 middle, 2 right, 3 a legacy release, plus the
  // modifier, motion and wheel bits.
  void mouse(int code, bool press, int row, int col);
  void paste_byte(unsigned char b);
  void paste_character(wchar_t wc);
  void end_paste();

  const SjisCodec& codec_;
  const KeyStrings keys_;
  const std::optional<unsigned char> suspend_;
  std::vector<Event> events_;
  std::vector<Reply> replies_;
  bool stop_ = false;
  State state_ = State::Ground;
  double last_byte_ = 0;  // when the last bytes came
  std::mbstate_t mb_{};
  bool mb_partial_ = false;       // bytes of a character have come, not all of them
  bool alt_ = false;              // the character being read came after an Escape
  std::string params_;            // parameter and intermediate bytes of the CSI sequence so far
  bool params_overflow_ = false;  // more of them than any key or reply has
  bool csi_may_answer_ = false;   // the sequence began while a cursor report was due
  StringKind string_kind_ = StringKind::Other;
  std::string string_;             // an OSC's text so far, as far as it is kept
  bool string_overflow_ = false;   // longer than any answer we use
  bool string_ending_ = false;     // an Escape came in a string: ST, if a backslash follows
  std::string x10_;                // the three bytes of a legacy mouse report so far
  int held_button_ = kLeftButton;  // a legacy release does not say which button
  std::string paste_;              // the paste so far, in Shift-JIS
  std::size_t paste_end_ = 0;      // bytes of the paste's end marker seen so far
  bool paste_after_cr_ = false;
  int cursor_reports_due_ = 0;
};

}  // namespace tk::term
