// SPDX-License-Identifier: MIT
#pragma once
// `mokisaru-records write`: the rounds handed over on the standard input,
// each kept in one transaction.

#include <string>

#include "records/writer/store.h"

namespace records::writer {

// All of the input is read before the file is touched, so that a slow or
// stalled sender never holds the file; at most kMaxInputBytes of it, or
// none is kept. Rounds are kept in order up to the first broken one. Each
// failure is one printable UTF-8 line on `status_fd`; 0 when every round
// was kept.
int write_rounds(int input_fd, SqliteStore& store, const std::string& account, const std::string& shown_path,
                 int status_fd);

inline constexpr std::size_t kMaxInputBytes = 16 * 4096;

// The failure line as the drill shows it: UTF-8, printable, one line.
std::string status_line(const std::string& shift_jis_line);

}  // namespace records::writer
