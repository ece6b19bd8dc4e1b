// SPDX-License-Identifier: MIT
#include "records/report/failure.h"

#include "text/encoding.h"

namespace records {

using encoding::printable_ascii;

// The Japanese and English halves each carry their own reason. Only the path is made printable
// here, as its bytes may be anything; no line end is added.
std::string failure_line(Failed what, const Failure& failure, std::string_view path) {
  const bool keeping = what == Failed::Keeping;
  return std::string("mokisaru: ") + (keeping ? "記録を残せませんでした" : "記録を読めませんでした") + "（" +
         failure.japanese + "） / " + (keeping ? "records not kept" : "cannot read the records") + ": " +
         failure.english + ": " + printable_ascii(path);
}

}  // namespace records
