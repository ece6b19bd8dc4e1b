// SPDX-License-Identifier: MIT
#include "web/server/text.h"

#include <algorithm>
#include <charconv>
#include <set>

namespace web {

namespace {

// Parses cookies, form fields, indexes, the roster and CSV, and builds the HTML-escaped text and
// JSON messages; no function keeps state between calls. The parsers cut one piece at a time off
// the front of their input until nothing is left. Strict UTF-8 decoding serves both the roster and
// the HTML escaping, which treat a broken byte differently: the first refuses the whole roster,
// the second drops the byte. Malformed fields and indexes come back as nullopt, a bad roster as an
// error string.
constexpr std::string_view kBlanks = " \t\r";

std::string_view trimmed(std::string_view s) {
  const std::size_t begin = s.find_first_not_of(kBlanks);
  // Without this, a string of blanks alone would pass npos to substr, which throws.
  if (begin == std::string_view::npos) return {};
  return s.substr(begin, s.find_last_not_of(kBlanks) - begin + 1);
}

// The code point that starts `s` and its length in bytes, by the strict
// rules (no overlong forms, no surrogates, nothing past U+10FFFF); none
// where the bytes are no character.
struct Decoded {
  char32_t code;
  std::size_t length;
};
// Reads the first byte unchecked, so `s` must not be empty; both callers loop only while text
// remains.
std::optional<Decoded> decode_utf8(std::string_view s) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char lead = byte(0);
  if (lead < 0x80) return Decoded{lead, 1};
  // Bytes 0x80 to 0xC1 give 0: they are continuation bytes, or leads that could only start an
  // overlong form.
  const std::size_t length = lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 ? 2 : 0;
  if (length == 0 || lead > 0xF4 || s.size() < length) return std::nullopt;
  // The mask keeps the lead's payload bits. For C3 A9 the length is 2, the mask 0x1F and the start
  // value 3; the loop then makes 3 << 6 | 0x29 = 0xE9.
  char32_t code = lead & (0x7F >> length);
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xC0) != 0x80) return std::nullopt;
    code = code << 6 | (byte(i) & 0x3F);
  }
  // Least code point for each length, indexed by it. E0 80 80 decodes to 0, below 0x800, and is
  // refused as overlong.
  constexpr char32_t kLeast[] = {0, 0, 0x80, 0x800, 0x10000};
  if (code < kLeast[length] || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return std::nullopt;
  return Decoded{code, length};
}

// Characters that draw nothing of their own but steer the text around
// them: controls, line and paragraph separators, direction overrides and
// invisible joiners, with which a name could pass for another.
bool is_control(char32_t c) {
  // Tab and line feed fall under the first range, so a tab inside a name is refused and
  // html_escape must let both through itself.
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || (c >= 0x200B && c <= 0x200F) ||
         (c >= 0x2028 && c <= 0x202E) || (c >= 0x2060 && c <= 0x206F) || c == 0xFEFF;
}

// Why `name` cannot stand in the roster, or empty.
std::string name_fault(std::string_view name) {
  std::size_t characters = 0;
  // Counts code points, not bytes, so accented letters don't use up the limit faster.
  for (std::string_view rest = name; !rest.empty(); ++characters) {
    const auto decoded = decode_utf8(rest);
    if (!decoded) return "not UTF-8";
    if (is_control(decoded->code)) return "a control character";
    rest.remove_prefix(decoded->length);
  }
  if (characters > kMaxNameCharacters)
    return "longer than " + std::to_string(kMaxNameCharacters) + " characters";
  return {};
}

int hex_digit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::optional<std::string> percent_decoded(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out += ' ';
    } else if (s[i] != '%') {
      out += s[i];
    } else {
      // Both digits must lie inside the string: "%4" is refused, while "%41" gives 4 * 16 + 1 =
      // 65, an 'A'.
      if (i + 2 >= s.size()) return std::nullopt;
      const int high = hex_digit(s[i + 1]), low = hex_digit(s[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      out += static_cast<char>(high * 16 + low);
      i += 2;
    }
  }
  return out;
}

// The fields of one CSV row starting at `at`, which moves past the row's
// end; quoted fields may hold commas, quotes doubled and line breaks.
std::vector<std::string> csv_row(std::string_view csv, std::size_t& at) {
  // A row has at least one field, so an empty line yields a single empty one.
  std::vector<std::string> fields(1);
  bool quoted = false;
  for (; at < csv.size(); ++at) {
    const char c = csv[at];
    if (quoted) {
      if (c != '"') {
        fields.back() += c;
      } else if (at + 1 < csv.size() && csv[at + 1] == '"') {
        fields.back() += '"';
        ++at;
      } else {
        quoted = false;
      }
    } else if (c == '"') {
      quoted = true;
    } else if (c == ',') {
      fields.emplace_back();
    } else if (c == '\n') {
      // The break skips the loop's own increment. Left on the line feed, `at` would never advance
      // and the caller's loop would not end.
      ++at;
      break;
    } else if (c != '\r') {
      fields.back() += c;
    }
  }
  return fields;
}

}  // namespace

// The result is a view into `header` and is valid only as long as that text.
std::optional<std::string_view> cookie_value(std::string_view header, std::string_view name) {
  while (!header.empty()) {
    const std::size_t end = std::min(header.find(';'), header.size());
    const std::string_view pair = trimmed(header.substr(0, end));
    // The last pair has no ';', so end + 1 would run past the end; the clamp leaves an empty view
    // and ends the loop.
    header.remove_prefix(std::min(end + 1, header.size()));
    const std::size_t equals = pair.find('=');
    // Only the first '=' splits, so "b=x=y" gives "x=y" for b.
    if (equals != std::string_view::npos && pair.substr(0, equals) == name) return pair.substr(equals + 1);
  }
  return std::nullopt;
}

// Keys are compared undecoded, and the first match decides, even when its value is badly encoded.
// A key without '=' gives an empty string.
std::optional<std::string> form_value(std::string_view fields, std::string_view key) {
  while (!fields.empty()) {
    const std::size_t end = std::min(fields.find('&'), fields.size());
    const std::string_view field = fields.substr(0, end);
    fields.remove_prefix(std::min(end + 1, fields.size()));
    const std::size_t equals = std::min(field.find('='), field.size());
    if (field.substr(0, equals) == key)
      return percent_decoded(field.substr(std::min(equals + 1, field.size())));
  }
  return std::nullopt;
}

std::optional<std::size_t> child_index(std::string_view text, std::size_t count) {
  // Six digits at most keep the number below 1000000, so it cannot overflow. "0" passes, "07" does
  // not.
  if (text.empty() || (text.size() > 1 && text[0] == '0') || text.size() > 6) return std::nullopt;
  std::size_t index = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), index);
  if (error != std::errc() || end != text.data() + text.size() || index >= count) return std::nullopt;
  return index;
}

Roster parse_roster(std::string_view text) {
  Roster roster;
  // The views point into the caller's buffer, which stays put while `text` itself shrinks.
  std::set<std::string_view> seen;
  std::size_t line_number = 0;
  // Left in, the mark would count as a control character in the first name, or hide a leading '#'.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);  // a BOM that editors add
  while (!text.empty()) {
    // Counted before blank lines and comments are skipped, so that the error names the line as an
    // editor shows it.
    ++line_number;
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::string_view name = trimmed(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
    if (name.empty() || name[0] == '#') continue;
    std::string fault = name_fault(name);
    if (fault.empty() && !seen.insert(name).second) fault = "the name comes twice";
    if (fault.empty() && roster.names.size() == kMaxRosterNames)
      fault = "more than " + std::to_string(kMaxRosterNames) + " names";
    // One fault discards the names already read; a roster is taken whole or not at all.
    if (!fault.empty()) return {{}, "line " + std::to_string(line_number) + ": " + fault};
    roster.names.emplace_back(name);
  }
  if (roster.names.empty()) roster.error = "no names";
  return roster;
}

std::string html_escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  while (!text.empty()) {
    const auto decoded = decode_utf8(text);
    if (!decoded) {
      // Drops a single byte and tries again, so a good character right after a broken one
      // survives.
      text.remove_prefix(1);
      continue;
    }
    const std::string_view bytes = text.substr(0, decoded->length);
    text.remove_prefix(decoded->length);
    switch (decoded->code) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      case '\n':
      case '\t': out += bytes; break;
      default:
        if (!is_control(decoded->code)) out += bytes;
    }
  }
  return out;
}

std::string hello_message(std::string_view resume_token, int columns, int rows) {
  // The token is the server's own hexadecimal: nothing in it needs escaping.
  return R"({"type":"hello","resume":")" + std::string(resume_token) + R"(","cols":)" +
         std::to_string(columns) + R"(,"rows":)" + std::to_string(rows) + "}";
}

std::string ended_message() { return R"({"type":"ended"})"; }

// Differences are gathered over the whole of `a` with no early exit. The length check sets a bit
// at the start, without which a longer `b` beginning with `a` would match.
bool same_secret(std::string_view a, std::string_view b) {
  unsigned char difference = a.size() == b.size() ? 0 : 1;
  for (std::size_t i = 0; i < a.size(); ++i)
    difference |= static_cast<unsigned char>(a[i] ^ (i < b.size() ? b[i] : 0));
  return difference == 0;
}

std::vector<RoundCount> rounds_per_pupil(std::string_view csv) {
  std::size_t at = 0;
  const std::vector<std::string> header = csv_row(csv, at);
  const auto column = [&](std::string_view name) {
    // A missing column gives header.size(), which is tested below before it is used as an index.
    return static_cast<std::size_t>(std::find(header.begin(), header.end(), name) - header.begin());
  };
  const std::size_t round = column("round"), pupil = column("pupil");
  std::vector<RoundCount> counts;
  if (round == header.size() || pupil == header.size()) return counts;
  std::set<std::string> rounds_seen;
  while (at < csv.size()) {
    const std::vector<std::string> row = csv_row(csv, at);
    // The size test must come first, as it makes row[round] valid; it also skips blank lines. Only
    // the first row of a round counts: rounds 1, 1, 2 for Ann and 3 for Ben give Ann 2 and Ben 1.
    if (row.size() != header.size() || !rounds_seen.insert(row[round]).second) continue;
    // A linear search over a vector keeps the pupils in order of first appearance, which a sorted
    // map would lose.
    auto found = std::find_if(counts.begin(), counts.end(),
                              [&](const RoundCount& c) { return c.pupil == row[pupil]; });
    if (found == counts.end())
      counts.push_back({row[pupil], 1});
    else
      ++found->rounds;
  }
  return counts;
}

}  // namespace web
