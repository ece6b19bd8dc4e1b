// SPDX-License-Identifier: MIT
#include "web/server/options.h"

#include <getopt.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <string_view>

namespace web {

namespace {

// Turns the command line and the text of the secrets file into plain structs. read_command_line()
// collects options with getopt_long and then checks them as a whole; a fault it finds ends the
// process through usage_error(), so its caller only sees a complete combination. parse_secrets()
// does not exit: it reports through Secrets::error, which the caller has to look at before using
// the rest. Both scan views of their input and copy what they keep into strings.
constexpr char kUsage[] =
    "usage: mokisaru-web --roster=FILE --records=FILE --config=FILE [--bind=ADDRESS] [--port=N]\n"
    "                    [--origin=URL]... [--secure-cookies] [--max-children=N]\n"
    "                    [--max-per-address=N] [--max-connections=N] [--grace-seconds=N]\n"
    "                    [--program=PATH]\n"
    "       mokisaru-web --demo [--port=N]\n";

[[noreturn]] void usage_error(const std::string& message) {
  std::fprintf(stderr, "mokisaru-web: %s\n%s", message.c_str(), kUsage);
  std::exit(2);
}

// from_chars takes no sign or blank before these unsigned types and stops at the first character
// it cannot use, so the end is compared too: "80x" stops at the x and is refused. A number too
// large for the type, such as 70000 for a port, is an error and does not wrap.
template <class Number>
Number number(std::string_view option, std::string_view text, Number most) {
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || error != std::errc() || end != text.data() + text.size() || value > most)
    usage_error("--" + std::string(option) + " needs a number up to " + std::to_string(most));
  return value;
}

std::string_view trimmed(std::string_view s) {
  const std::size_t begin = s.find_first_not_of(" \t\r");
  // All blanks: substr() from npos would throw.
  if (begin == std::string_view::npos) return {};
  return s.substr(begin, s.find_last_not_of(" \t\r") - begin + 1);
}

}  // namespace

// An unknown key ends the parse at once, with both secrets empty and the key cut to 40 bytes in
// the error. A repeated key is no error: the last one wins.
Secrets parse_secrets(std::string_view text) {
  Secrets secrets;
  while (!text.empty()) {
    const std::size_t end = std::min(text.find('\n'), text.size());
    const std::string_view line = trimmed(text.substr(0, end));
    text.remove_prefix(std::min(end + 1, text.size()));
    if (line.empty() || line[0] == '#') continue;
    const std::size_t equals = line.find('=');
    // Split at the first '=' only, so "class-code = a=b" gives "a=b". Without an '=' the whole
    // line is the key and the value is empty.
    const std::string_view key = trimmed(line.substr(0, equals));
    const std::string_view value = equals == std::string_view::npos ? "" : trimmed(line.substr(equals + 1));
    if (key == "class-code")
      secrets.class_code = value;
    else if (key == "teacher-secret")
      secrets.teacher_secret = value;
    else
      return {{}, {}, "unknown setting '" + std::string(key.substr(0, 40)) + "'"};
  }
  if (secrets.class_code.empty() || secrets.teacher_secret.empty())
    secrets.error = "class-code and teacher-secret must both be set";
  return secrets;
}

Options read_command_line(int argc, char** argv) {
  enum {
    // Starts above the character codes, so that no option can be taken for the '?' that
    // getopt_long returns on an error.
    kDemo = 256,
    kBind,
    kPort,
    kOrigin,
    kSecure,
    kRoster,
    kRecords,
    kConfig,
    kProgram,
    kChildren,
    kPerAddress,
    kConnections,
    kGrace,
    kHelp
  };
  static const option kOptions[] = {
      {"demo", no_argument, nullptr, kDemo},
      {"bind", required_argument, nullptr, kBind},
      {"port", required_argument, nullptr, kPort},
      {"origin", required_argument, nullptr, kOrigin},
      {"secure-cookies", no_argument, nullptr, kSecure},
      {"roster", required_argument, nullptr, kRoster},
      {"records", required_argument, nullptr, kRecords},
      {"config", required_argument, nullptr, kConfig},
      {"program", required_argument, nullptr, kProgram},
      {"max-children", required_argument, nullptr, kChildren},
      {"max-per-address", required_argument, nullptr, kPerAddress},
      {"max-connections", required_argument, nullptr, kConnections},
      {"grace-seconds", required_argument, nullptr, kGrace},
      {"help", no_argument, nullptr, kHelp},
      {nullptr, 0, nullptr, 0},
  };
  Options o;
  bool bind_given = false;
  opterr = 0;
  for (int c; (c = getopt_long(argc, argv, "", kOptions, nullptr)) != -1;) {
    const std::string_view value = optarg ? optarg : "";
    switch (c) {
      case kDemo: o.demo = true; break;
      case kBind: o.bind = value, bind_given = true; break;
      case kPort: o.port = number<unsigned short>("port", value, 65535); break;
      case kOrigin: o.origins.emplace_back(value); break;
      case kSecure: o.secure_cookies = true; break;
      case kRoster: o.roster_file = value; break;
      case kRecords: o.records_file = value; break;
      case kConfig: o.config_file = value; break;
      case kProgram: o.program = value; break;
      case kChildren: o.max_children = number<std::size_t>("max-children", value, 100000); break;
      case kPerAddress: o.max_per_address = number<std::size_t>("max-per-address", value, 100000); break;
      case kConnections: o.max_connections = number<std::size_t>("max-connections", value, 100000); break;
      case kGrace: o.grace_seconds = number<unsigned>("grace-seconds", value, 86400); break;
      case kHelp: std::fputs(kUsage, stdout); std::exit(0);
      default: usage_error("unknown option or missing value");
    }
  }
  if (optind < argc) usage_error("unexpected argument");
  if (o.demo && (bind_given || !o.roster_file.empty() || !o.records_file.empty() || !o.config_file.empty()))
    usage_error(
        "--demo runs on 127.0.0.1 with a class of its own: no --bind, --roster, --records or --config");
  // An empty value, as in --roster=, counts as not given.
  if (!o.demo && (o.roster_file.empty() || o.records_file.empty() || o.config_file.empty()))
    usage_error("a class needs --roster, --records and --config");
  return o;
}

}  // namespace web
