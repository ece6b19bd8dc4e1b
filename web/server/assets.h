// SPDX-License-Identifier: MIT
#pragma once
// The page's files, built into the server from a fixed list: each one's
// address, type, bytes and gzipped bytes. No other file is ever served.

#include <span>
#include <string_view>

namespace web {

struct Asset {
  std::string_view path;  // as requested, e.g. /assets/play.js
  std::string_view type;  // Content-Type
  std::string_view bytes, gzipped;
};

std::span<const Asset> assets();

}  // namespace web
