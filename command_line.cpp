// SPDX-License-Identifier: MIT
#include "command_line.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "core/installation.h"
#include "toolkit/terminal/terminal.h"

namespace drill {

namespace {

constexpr int kUsageError = 2;
constexpr int kWriteError = 1;

// For the parents, in both languages.
constexpr std::string_view kUsage[] = {
    "使い方 / usage: mokisaru [--help | --version]",
    "",
    "小さな子どものための、たし算とひき算の練習です。端末の中でマウスで遊びます。",
    "An addition and subtraction drill for young children, played with the mouse",
    "in a terminal.",
    "",
    "  --help     この説明を表示して終了します / print this help and exit",
    "  --version  バージョンを表示して終了します / print the version and exit",
};

// The usage, Shift-JIS line by line, in the locale's encoding.
std::string usage_text() {
  std::string text;
  for (const std::string_view line : kUsage) text += tk::to_locale_text(line) + '\n';
  return text;
}

int print(const std::string& text) {
  if (std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0) return 0;
  std::fputs("mokisaru: cannot write to standard output\n", stderr);
  return kWriteError;
}

// An argument as it may be echoed: anything but printable ASCII, a control
// byte or an escape above all, as '?'.
std::string printable(std::string_view argument) {
  std::string shown(argument);
  for (char& c : shown) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte > 0x7E) c = '?';
  }
  return shown;
}

int refuse(std::string_view argument) {
  const std::string line = "mokisaru: unknown argument '" + printable(argument) + "' (see mokisaru --help)\n";
  std::fputs(line.c_str(), stderr);
  return kUsageError;
}

}  // namespace

std::optional<int> answer_command_line(int argc, const char* const argv[]) {
  if (argc <= 1) return std::nullopt;
  const std::string_view option = argv[1];
  const bool known = option == "--help" || option == "--version";
  // Either option stands alone; the first argument out of place is named.
  if (!known || argc > 2) return refuse(argv[known ? 2 : 1]);
  if (option == "--help") return print(usage_text());
  return print(std::string("mokisaru ") + kVersion + '\n');
}

}  // namespace drill
