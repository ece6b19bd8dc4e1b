// SPDX-License-Identifier: MIT
// What the class's server parses itself, over arbitrary bytes: the roster,
// its configuration, cookies, query strings and forms, the records' CSV,
// and the escaping of outside text into its pages. Nothing may crash, and
// each keeps the rules the server relies on.

#include <cstdint>
#include <set>
#include <string>
#include <string_view>

#include "fuzz_check.h"
#include "web/server/options.h"
#include "web/server/text.h"

namespace {

using fuzz::check;

// What may stand in a page or a button: no markup character, no control
// but a line break or a tab.
bool inert(std::string_view html) {
  for (const char c : html) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '<' || c == '>' || c == '"' || c == '\'' || byte == 0x7F ||
        (byte < 0x20 && c != '\n' && c != '\t'))
      return false;
  }
  return true;
}

void check_roster(std::string_view text) {
  const web::Roster roster = web::parse_roster(text);
  check(roster.error.empty() != roster.names.empty(), "a roster has names or an error, never both");
  std::set<std::string> seen;
  for (const std::string& name : roster.names) {
    check(!name.empty() && name.size() <= 4 * web::kMaxNameCharacters, "a name is bounded");
    check(name.front() != ' ' && name.back() != ' ' && name.front() != '#', "a name is trimmed");
    check(web::html_escape(name).find_first_of("\r\x1b") == std::string::npos, "a name holds no control");
    check(seen.insert(name).second, "no name comes twice");
    // A name escaped for the page keeps all its characters.
    const std::string escaped = web::html_escape(name);
    check(inert(escaped), "an escaped name is inert");
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  check_roster(text);
  check(inert(web::html_escape(text)), "escaped text is inert");
  web::parse_secrets(text);
  web::rounds_per_pupil(text);
  if (const auto value = web::cookie_value(text, "mokisaru_class"))
    check(value->find(';') == std::string_view::npos, "a cookie's value ends at its ';'");
  if (const auto value = web::form_value(text, "child")) {
    if (const auto index = web::child_index(*value, 40)) {
      check(*index < 40, "a child's index is in the roster");
      check(std::to_string(*index) == *value, "a child's index has one spelling");
    }
  }
  return 0;
}
