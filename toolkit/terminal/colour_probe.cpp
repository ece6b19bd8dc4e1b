// SPDX-License-Identifier: MIT
#include "toolkit/terminal/colour_probe.h"

namespace tk::term {

namespace {

constexpr int kAskedEntry = 130;  // brown's, past the 16 a theme may change
constexpr char kQuestion[] =
    "\x1b]4;130;?\x07"  // the colour of palette entry 130
    "\x1b[>c"           // secondary device attributes
    "\x1b[c";           // primary device attributes: the end of the replies

// What the secondary attributes name first: a multiplexer answering for
// itself. tmux maps the 256-colour set onto whatever its own terminal
// shows; GNU screen tells nothing of the terminal outside it.
constexpr int kTmux = 'T';
constexpr int kGnuScreen = 'S';

// The Linux console of older kernels ends an OSC at its first byte and
// prints the rest; and no console shows more than 16 colours.
bool is_linux_console(std::string_view term) { return term.starts_with("linux"); }

std::string question_for(std::string_view term, ColourDepth described) {
  const bool counts_few = described == ColourDepth::Eight || described == ColourDepth::Sixteen;
  return counts_few && !is_linux_console(term) ? kQuestion : "";
}

}  // namespace

ColourProbe::ColourProbe(std::string_view term, ColourDepth described)
    : described_(described), request_(question_for(term, described)), awaiting_(!request_.empty()) {}

ColourDepth ColourProbe::depth() const {
  if (terminal_type_ == kGnuScreen) return described_;
  if (palette_answered_ || terminal_type_ == kTmux) return ColourDepth::Palette256;
  return described_;
}

bool ColourProbe::take(const Reply& reply) {
  if (request_.empty()) return false;
  const ColourDepth before = depth();
  switch (reply.kind) {
    case Reply::Kind::Palette:
      if (!reply.numbers.empty() && reply.numbers[0] == kAskedEntry) palette_answered_ = true;
      break;
    case Reply::Kind::SecondaryAttributes:
      if (!reply.numbers.empty()) terminal_type_ = reply.numbers[0];
      break;
    case Reply::Kind::PrimaryAttributes: awaiting_ = false; break;
    case Reply::Kind::CursorPosition: break;
  }
  return depth() != before;
}

}  // namespace tk::term
