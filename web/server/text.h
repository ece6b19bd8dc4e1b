// SPDX-License-Identifier: MIT
#pragma once
// What the server reads from clients and files itself: cookies, query
// strings, form bodies, the roster; and the text it writes into its pages
// and messages.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace web {

// The value of the cookie `name` in a Cookie header, the first one of that
// name; none when absent.
std::optional<std::string_view> cookie_value(std::string_view header, std::string_view name);

// The decoded value of `key` in a query string or an
// application/x-www-form-urlencoded body ('+' is a space, %XX a byte); none
// when absent or badly encoded.
std::optional<std::string> form_value(std::string_view fields, std::string_view key);

// A child's index as the roster's pages write it: decimal digits only,
// no sign, no leading zero, below `count`.
std::optional<std::size_t> child_index(std::string_view text, std::size_t count);

// The roster: one name per line in UTF-8; blank lines and lines starting
// with '#' are skipped; spaces around a name are not part of it.
struct Roster {
  std::vector<std::string> names;
  std::string error;  // empty when the file is good; otherwise "line N: why"
};
inline constexpr std::size_t kMaxNameCharacters = 24;
inline constexpr std::size_t kMaxRosterNames = 2000;
Roster parse_roster(std::string_view text);

// Text made safe for HTML: markup characters as entities, control
// characters and broken UTF-8 left out (line breaks and tabs kept).
std::string html_escape(std::string_view text);

// The server's text messages on a drill's socket.
std::string hello_message(std::string_view resume_token, int columns, int rows);
std::string ended_message();

// True when both hold the same bytes, taking a time that does not depend on
// where they differ.
bool same_secret(std::string_view a, std::string_view b);

// Distinct rounds per pupil in the records' CSV (its header row names the
// columns `round` and `pupil`); pupils in order of first appearance.
struct RoundCount {
  std::string pupil;
  std::size_t rounds;
};
std::vector<RoundCount> rounds_per_pupil(std::string_view csv);

}  // namespace web
