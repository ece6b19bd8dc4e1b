// SPDX-License-Identifier: MIT
#include "command_line.h"

#include <getopt.h>
#include <langinfo.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>

#include "core/installation.h"
#include "records/loader.h"
#include "records/text.h"
#include "toolkit/terminal/terminal.h"

namespace drill {

namespace {

constexpr int kUsageError = 2;
// A text that could not be written, or records that could not be read.
constexpr int kFailure = 1;

// For the parents, in both languages.
constexpr std::string_view kUsage[] = {
    "使い方 / usage: mokisaru [--keys] [--name NAME] [--records PATH | --no-records]",
    "                mokisaru --report [--csv] [--since DATE] [--name NAME]",
    "                         [--records PATH]",
    "",
    "小さな子どものための、たし算とひき算の練習です。端末の中でマウスで遊びます。",
    "どの回も記録に残り、おとなが --report で見られます。",
    "An addition and subtraction drill for young children, played with the mouse",
    "in a terminal. Every round is recorded, for adults to see with --report.",
    "",
    "  --keys          数字のキーでも答えます / the digit keys answer too",
    "  --name NAME     記録に残す名前 / the name to record rounds under",
    "  --records PATH  記録のファイル / the records file to use",
    "  --no-records    記録を残しません / keep no records",
    "  --report        記録のまとめを表示します / print a summary of the records",
    "  --csv           すべての回を CSV で表示します / print every round as csv",
    "  --since DATE    この日からの回だけ / only rounds from that day on",
    "  -h, --help      この説明を表示して終了します / print this help and exit",
    "  -V, --version   バージョンを表示して終了します / print the version and exit",
    "",
    "NAME はふだんログイン名、DATE は YYYY-MM-DD、--keys の 0 は 10 です。",
    "NAME is the login name unless given; DATE is YYYY-MM-DD; with --keys, 0 is 10.",
    "記録のファイル / the records file: $MOKISARU_RECORDS, or else",
    "  $XDG_DATA_HOME/mokisaru/records.sqlite (~/.local/share/mokisaru/...)",
    "MOKISARU_KEYS=1 は --keys と同じです / MOKISARU_KEYS=1 is the same as --keys",
};

// The usage, Shift-JIS line by line, in the locale's encoding.
std::string usage_text() {
  std::string text;
  for (const std::string_view line : kUsage) text += tk::to_locale_text(line) + '\n';
  return text;
}

int write_to(std::FILE* stream, const std::string& text) {
  if (std::fputs(text.c_str(), stream) >= 0 && std::fflush(stream) == 0) return 0;
  const std::string line = std::string("mokisaru: cannot write to standard ") +
                           (stream == stdout ? "output" : "error") + ": " + std::strerror(errno) + '\n';
  std::fputs(line.c_str(), stderr);
  return kFailure;
}

int usage_error(const std::string& what) {
  const std::string line = "mokisaru: " + what + " (see mokisaru --help)\n";
  std::fputs(line.c_str(), stderr);
  return kUsageError;
}

// An argument as it may be echoed: anything but printable ASCII, a control
// byte or an escape above all, as '?'.
std::string quoted(std::string_view argument) { return "'" + records::printable_ascii(argument) + "'"; }

int refuse(std::string_view argument) { return usage_error("unknown argument " + quoted(argument)); }

bool leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// YYYY-MM-DD, a day of the calendar.
bool is_date(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (const std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  const auto number = [&](std::size_t from, std::size_t length) {
    return std::atoi(std::string(text.substr(from, length)).c_str());
  };
  const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (month < 1 || month > 12 || day < 1) return false;
  return day <= kDays[month - 1] + (month == 2 && leap_year(year) ? 1 : 0);
}

// A name as typed, in the locale's encoding, made UTF-8; the plain C locale
// talks UTF-8, as the terminal code has it.
std::optional<std::string> utf8_name(std::string_view name) {
  std::setlocale(LC_CTYPE, "");
  const char* codeset = nl_langinfo(CODESET);
  if (std::strcmp(codeset, "ANSI_X3.4-1968") == 0) codeset = "UTF-8";
  return records::converted(name, codeset, "UTF-8");
}

enum LongOnly { kRecords = 256, kNoRecords, kName, kReport, kCsv, kSince, kKeys };

constexpr option kOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {"records", required_argument, nullptr, kRecords},
    {"no-records", no_argument, nullptr, kNoRecords},
    {"name", required_argument, nullptr, kName},
    {"report", no_argument, nullptr, kReport},
    {"csv", no_argument, nullptr, kCsv},
    {"since", required_argument, nullptr, kSince},
    {"keys", no_argument, nullptr, kKeys},
    {nullptr, 0, nullptr, 0},
};

// The option getopt has just refused: a long one as it was written, a short
// one by its letter.
std::string refused_option(char* argv[], int code) {
  const std::string_view written = argv[optind - 1];
  if (code >= kRecords || code == 0 || written.starts_with("--")) return std::string(written);
  return std::string("-") + static_cast<char>(code);
}

// A long option getopt refused: one that takes no value given one (getopt
// names it by its code), a cut short that fits several, or none at all.
int refuse_long_option(std::string_view written) {
  if (optopt != 0) {
    for (const option& known : kOptions) {
      if (known.name != nullptr && known.val == optopt)
        return usage_error(std::string("option '--") + known.name + "' takes no value");
    }
  }
  const std::string_view name = written.substr(2, written.find('=') - 2);
  std::string fitting;
  int fits = 0;
  for (const option& known : kOptions) {
    if (known.name == nullptr || name.empty() || !std::string_view(known.name).starts_with(name)) continue;
    fitting += std::string(fits++ == 0 ? "" : ", ") + "--" + known.name;
  }
  if (fits > 1) return usage_error("option " + quoted(written) + " is ambiguous (" + fitting + ")");
  return refuse(written);
}

struct Parsed {
  Options options;
  bool help = false, version = false;
  bool no_records = false;
  std::optional<std::string> records_path;
};

// One option into `parsed`; a usage error's status, or nothing.
std::optional<int> take(int code, char* argv[], Parsed& parsed) {
  Options& options = parsed.options;
  switch (code) {
    case 'h': parsed.help = true; break;
    case 'V': parsed.version = true; break;
    case kRecords:
      if (optarg[0] == '\0') return usage_error("'--records' needs a path");
      parsed.records_path = optarg;
      break;
    case kNoRecords: parsed.no_records = true; break;
    case kName:
      options.name = optarg[0] == '\0' ? std::nullopt : utf8_name(optarg);
      if (!options.name) return usage_error("'--name' needs a name, as text in the locale's encoding");
      break;
    case kReport: options.report = true; break;
    case kCsv: options.csv = true; break;
    case kSince:
      if (!is_date(optarg)) return usage_error("'--since' needs a date as YYYY-MM-DD, not " + quoted(optarg));
      options.since = optarg;
      break;
    case kKeys: options.keys = true; break;
    case ':': return usage_error("option '" + refused_option(argv, optopt) + "' needs a value");
    default:
      if (std::string_view(argv[optind - 1]).starts_with("--")) return refuse_long_option(argv[optind - 1]);
      return refuse(refused_option(argv, optopt));
  }
  return std::nullopt;
}

// Options that go together, and the environment.
std::variant<Options, int> settle(int argc, char* argv[], Parsed parsed) {
  Options& options = parsed.options;
  if (parsed.help || parsed.version) {
    // Either stands alone; the first argument out of place is named.
    if (argc > 2 || (parsed.help && parsed.version)) {
      const std::string_view first = argv[1];
      return refuse(argc > 2 && (first == "--help" || first == "-h" || first == "--version" || first == "-V")
                        ? argv[2]
                        : argv[1]);
    }
    if (parsed.help) return write_to(stdout, usage_text());
    return write_to(stdout, std::string("mokisaru ") + kVersion + '\n');
  }
  if (parsed.no_records && (parsed.records_path || options.report))
    return usage_error("'--no-records' goes with neither --records nor --report");
  if (!options.report && (options.csv || options.since))
    return usage_error(std::string(options.csv ? "'--csv'" : "'--since'") + " goes only with --report");
  if (options.report && options.keys) return usage_error("'--keys' does not go with --report");

  const char* environment_path = std::getenv("MOKISARU_RECORDS");
  if (!parsed.records_path && environment_path && environment_path[0] != '\0')
    parsed.records_path = environment_path;
  if (!parsed.no_records)
    options.records = parsed.records_path ? records::Place{*parsed.records_path} : records::default_place();
  const char* keys = std::getenv("MOKISARU_KEYS");
  if (keys && std::string_view(keys) == "1") options.keys = true;
  return options;
}

}  // namespace

std::variant<Options, int> read_command_line(int argc, char* argv[]) {
  Parsed parsed;
  opterr = 0;
  // A plain start reads no options: getopt's code need not be paged in.
  for (int code; argc > 1 && (code = getopt_long(argc, argv, ":hV", kOptions, nullptr)) != -1;) {
    if (const std::optional<int> status = take(code, argv, parsed)) return *status;
  }
  if (optind < argc) return refuse(argv[optind]);
  return settle(argc, argv, std::move(parsed));
}

int print_report(const Options& options) {
  const std::string& path = options.records->path;
  records::Failure failure;
  const records::Module* module = records::load_module(failure);
  if (module == nullptr) {
    write_to(stderr,
             tk::to_locale_text(records::failure_line(records::Failed::Reading, failure, path)) + '\n');
    return kFailure;
  }
  const records::Report report = module->report({path, options.name, options.since, options.csv});
  std::string out = report.csv;
  for (const std::string& line : report.table) out += tk::to_locale_text(line) + '\n';
  if (write_to(stdout, out) != 0) return kFailure;
  if (!report.message.empty() && write_to(stderr, tk::to_locale_text(report.message) + '\n') != 0)
    return kFailure;
  return report.status;
}

}  // namespace drill
