// SPDX-License-Identifier: MIT
#include "toolkit/terminal/width_probe.h"

#include <cwchar>

namespace tk::term {

namespace {

constexpr wchar_t kBoxHorizontal = 0x2500;  // ─, of ambiguous width
constexpr char kCursorPositionRequest[] = "\x1b[6n";

}  // namespace

WidthProbe make_width_probe(const TerminalDescription& terminal) {
  const int locale_width = wcwidth(kBoxHorizontal);
  if (locale_width == 2) return {AmbiguousWidth::Wide, {}};
  const std::string line = locale_bytes(kBoxHorizontal);
  if (locale_width != 1 || line.empty()) return {AmbiguousWidth::Narrow, {}};
  // The line has to precede the request, since the reported position is the one after it.
  return {AmbiguousWidth::Narrow, terminal.move_to(0, 0) + line + kCursorPositionRequest};
}

AmbiguousWidth width_from_reported_column(int column) {
  // Reports count columns from 1, so one column gives 2; any answer but 3 is taken as narrow.
  return column == 3 ? AmbiguousWidth::Wide : AmbiguousWidth::Narrow;
}

}  // namespace tk::term
