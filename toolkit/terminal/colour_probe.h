// SPDX-License-Identifier: MIT
#pragma once
// Asking the terminal whether it shows the 256-colour set where its terminfo
// entry counts only 8 or 16 colours, as xterm's and mlterm's own entries do.
// The question goes out with the first frame and nothing waits for the
// replies: they come in with the input, and one that tells more repaints.
//
// It asks for palette entry 130, which only a terminal with the 256-colour
// set has, and which the terminal itself answers (multiplexers do not); for
// the secondary device attributes, which tmux and GNU screen answer for
// themselves; and last for the primary ones, which every terminal answers,
// so that their reply ends the replies.

#include <string>
#include <string_view>

#include "toolkit/terminal/colours.h"
#include "toolkit/terminal/reply.h"

namespace tk::term {

class ColourProbe {
 public:
  // For the terminal `term` names (the value of TERM), whose description
  // gives it `described`.
  ColourProbe(std::string_view term, ColourDepth described);

  // What goes out with the first frame; empty: nothing to ask.
  const std::string& request() const { return request_; }
  // The colours, as far as the replies so far tell.
  ColourDepth depth() const;
  // The question went out and the reply that ends the replies has not come.
  bool awaiting() const { return awaiting_; }
  // Takes a reply from the terminal; whether it changed depth(). Replies to
  // questions never asked change nothing.
  bool take(const Reply& reply);

 private:
  const ColourDepth described_;
  const std::string request_;
  bool awaiting_;
  bool palette_answered_ = false;
  int terminal_type_ = -1;  // of the secondary attributes; none yet
};

}  // namespace tk::term
