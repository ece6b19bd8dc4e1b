// SPDX-License-Identifier: MIT
#pragma once
// Turns the bytes the terminal sends into the toolkit's events: characters
// in the locale's encoding, keys (the terminal description's strings, and
// the forms terminals send outside keypad mode), mouse reports (SGR 1006,
// and the legacy X10 form), bracketed pastes, and the answer to a cursor
// position request. Escape sequences nobody knows are swallowed whole, a
// broken one never swallows the input after it, and a byte that is no
// character costs nothing but itself.

#include <cwchar>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "toolkit/event.h"
#include "toolkit/terminal/terminal_text.h"

namespace tk::term {

using KeyStrings = std::vector<std::pair<std::string, Key>>;

class InputDecoder {
 public:
  // The most a paste keeps, in Shift-JIS bytes; no text box holds more.
  static constexpr std::size_t kMaxPaste = 65536;

  InputDecoder(const SjisCodec& codec, KeyStrings keys, std::deque<Event>& out)
      : codec_(codec), keys_(std::move(keys)), out_(out) {}

  // What one read of the terminal brought.
  enum class Read { Input, Nothing, HungUp };
  // Reads, in one go, what the terminal `fd` has to give, and decodes it.
  Read read_from(int fd);
  // Bytes as they came, any number at a time: a character or a sequence may
  // be cut anywhere and go on in the next call.
  void feed(std::string_view bytes);
  // An Escape came last: the Escape key, unless more bytes follow at once.
  bool escape_pending() const { return state_ == State::Escape; }
  // Nothing more came: the Escape was the key.
  void flush_escape();

  // The next cursor position report answers a request; it is taken apart
  // here rather than given to the toolkit.
  void expect_cursor_report() { expecting_report_ = true; }
  bool expecting_cursor_report() const { return expecting_report_; }
  // The column (1-based) of the report that came in answer, once.
  std::optional<int> take_reported_column() { return std::exchange(reported_column_, std::nullopt); }
  // Waits at most `timeout_ms` on `fd` for an answer still on its way,
  // decoding whatever comes before it.
  void await_cursor_report(int fd, int timeout_ms);

 private:
  enum class State { Ground, Escape, Csi, Ss3, X10Mouse, Paste };

  void byte(unsigned char b);
  void multibyte(unsigned char b);
  void character(wchar_t wc);
  void plain(wchar_t wc);
  void after_escape(unsigned char b);
  void csi(unsigned char b);
  void ss3(unsigned char b);
  void end_csi(char final);
  bool known_key(std::string_view sequence);
  void typed(Key key, wchar_t wc);
  void sgr_mouse(bool press);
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
  std::deque<Event>& out_;
  State state_ = State::Ground;
  std::mbstate_t mb_{};
  bool mb_partial_ = false;        // bytes of a character have come, not all of them
  bool alt_ = false;               // the character being read came after an Escape
  std::string params_;             // parameter and intermediate bytes of the CSI sequence so far
  std::string x10_;                // the three bytes of a legacy mouse report so far
  int held_button_ = kLeftButton;  // a legacy release does not say which button
  std::string paste_;              // the paste so far, in Shift-JIS
  std::size_t paste_end_ = 0;      // bytes of the paste's end marker seen so far
  bool paste_after_cr_ = false;
  bool expecting_report_ = false;
  std::optional<int> reported_column_;
};

}  // namespace tk::term
