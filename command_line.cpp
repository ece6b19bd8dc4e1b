// SPDX-License-Identifier: MIT
#include "command_line.h"

#include <getopt.h>
#include <unistd.h>

#include <cerrno>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <vector>

#include "core/installation.h"
#include "records/keeper/writer_place.h"
#include "text/encoding.h"
#include "toolkit/terminal/terminal.h"

namespace drill {

namespace {

// Turns the arguments and the environment into either a filled Options or an exit status.
// read_command_line hands getopt's results one at a time to take, which gathers them in a Parsed;
// settle then checks how they combine, picks the place for the records and reads the remaining
// variables. Clashes between options therefore come to light only after the whole line has been
// read. A usage error is printed where it is found and its status is passed straight up by the
// callers. run_report goes the other way: it builds an argument list from the Options and replaces
// the process with the writer program.
constexpr int kUsageError = 2;
// A text that could not be written, or records that could not be read.
constexpr int kFailure = 1;

// For the parents, in both languages.
constexpr std::string_view kUsage[] = {
    "使い方 / usage: mokisaru [--keys] [--contrast] [--name NAME]",
    "                         [--records PATH | --class CLASS | --no-records]",
    "                mokisaru --report [--name NAME] [--since DATE] [--until DATE]",
    "                         [--csv [--bom]] [--detail]",
    "                         [--records PATH | --class CLASS]",
    "",
    "小さな子どものための、たし算とひき算の練習です。端末の中でマウスで遊びます。",
    "記録は名前か置き場所をあたえたときだけ残り、おとなが --report で見られます。",
    "  mokisaru --name たろう     たろうの回を記録します（メニューやエイリアスに）",
    "An addition and subtraction drill for young children, played with the mouse",
    "in a terminal. Rounds are recorded only when a name or a place is given, for",
    "adults to see with --report; a parent adds --name to the menu entry or alias.",
    "",
    "  --keys          数字のキーでも答えます / the digit keys answer too",
    "  --contrast      見分けやすい色と ○× の印 / clearer colours and marks",
    "  --name NAME     この名前で記録します / record rounds under this name",
    "  --records PATH  記録のファイル / the records file to keep them in",
    "  --class CLASS   クラスの記録に残します / keep them in the records of a class",
    "  --no-records    記録を残しません / keep no records at all",
    "  --report        記録のまとめを表示します / print a summary of the records",
    "  --since DATE    この日からの回だけ / only rounds from that day on",
    "  --until DATE    この日までの回だけ / only rounds up to that day",
    "  --csv           すべての回を CSV で表示します / print every round as csv",
    "  --bom           CSV に BOM をつけます / start the csv with a byte order mark",
    "  --detail        クラスの子どもごとの表も / the tables of each child in a class",
    "  -h, --help      この説明を表示して終了します / print this help and exit",
    "  -V, --version   バージョンを表示して終了します / print the version and exit",
    "",
    "DATE は YYYY-MM-DD、--keys の 0 は 10 です。",
    "DATE is YYYY-MM-DD; with --keys, 0 is 10.",
    "記録のファイル / the records file: --records, $MOKISARU_RECORDS, --class,",
    "  $MOKISARU_CLASS; with --name alone or --report, your own:",
    "  $XDG_DATA_HOME/mokisaru/records.sqlite (~/.local/share/mokisaru/...)",
    "MOKISARU_KEYS=1 は --keys と同じです / MOKISARU_KEYS=1 is the same as --keys",
};

// The usage, Shift-JIS line by line, in the locale's encoding; where to
// report bugs last, as GNU programs end theirs.
std::string usage_text() {
  std::string text;
  for (const std::string_view line : kUsage) text += tk::to_locale_text(line) + '\n';
  return text + '\n' + tk::to_locale_text(std::string("不具合の報告先 / report bugs to: ") + kBugAddress) +
         '\n';
}

// The version, then the copyright and the licence, as GNU programs tell them.
std::string version_text() {
  return std::string("mokisaru ") + kVersion + "\nCopyright (C) " + kCopyright +
         "\nLicense: MIT <https://spdx.org/licenses/MIT.html>\n"
         "This is free software: you are free to change and redistribute it.\n"
         "There is NO WARRANTY, to the extent permitted by law.\n";
}

// Gives 0 only once the text has been flushed. Output to a file or a pipe is buffered, so without
// the flush a full disk would go unnoticed until after success had been returned.
int write_to(std::FILE* stream, const std::string& text) {
  if (std::fputs(text.c_str(), stream) >= 0 && std::fflush(stream) == 0) return 0;
  const std::string line = std::string("mokisaru: cannot write to standard ") +
                           (stream == stdout ? "output" : "error") + ": " + std::strerror(errno) + '\n';
  std::fputs(line.c_str(), stderr);
  return kFailure;
}

// Returns the status so that a caller can print and leave in one statement. `what` is printed
// unchanged: an argument that may hold arbitrary bytes goes through quoted() first.
int usage_error(const std::string& what) {
  const std::string line = "mokisaru: " + what + " (see mokisaru --help)\n";
  std::fputs(line.c_str(), stderr);
  return kUsageError;
}

// An argument as it may be echoed: anything but printable ASCII, a control
// byte or an escape above all, as '?'.
std::string quoted(std::string_view argument) { return "'" + encoding::printable_ascii(argument) + "'"; }

int refuse(std::string_view argument) { return usage_error("unknown argument " + quoted(argument)); }

// 2024 is a leap year, 1900 is not because 100 divides it, and 2000 is because 400 does.
bool leap_year(int year) { return (year % 4 == 0 && year % 100 != 0) || year % 400 == 0; }

// YYYY-MM-DD, a day of the calendar.
bool is_date(std::string_view text) {
  // The length is tested first, which keeps the fixed indexes here and below inside the text.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  // atoi alone would let a space or a sign through: "2024- 5-01" has the right length and dashes
  // but is refused here at index 5.
  for (const std::size_t i : {0, 1, 2, 3, 5, 6, 8, 9}) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  const auto number = [&](std::size_t from, std::size_t length) {
    return std::atoi(std::string(text.substr(from, length)).c_str());
  };
  const int year = number(0, 4), month = number(5, 2), day = number(8, 2);
  constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  // The month must be known to be 1 to 12 before it indexes kDays.
  if (month < 1 || month > 12 || day < 1) return false;
  // 2024-02-29 is compared with 28 + 1 and passes; 2023-02-29 is compared with 28 and fails.
  return day <= kDays[month - 1] + (month == 2 && leap_year(year) ? 1 : 0);
}

// The locale's encoding, the character type set from the environment.
std::string locale_encoding() {
  // A program starts in the "C" locale, so the environment's has to be set before the encoding is
  // asked for.
  std::setlocale(LC_CTYPE, "");
  return encoding::locale_encoding();
}

// A name as typed, in the locale's encoding, made UTF-8.
std::optional<std::string> utf8_name(std::string_view name) {
  return encoding::converted(name, locale_encoding().c_str(), "UTF-8");
}

// Codes of the options that have no short form. Starting at 256 keeps them clear of the character
// codes 'h', 'V', ':' and '?' that take also switches on.
enum LongOnly {
  kRecords = 256,
  kNoRecords,
  kName,
  kReport,
  kCsv,
  kSince,
  kKeys,
  kClass,
  kUntil,
  kBom,
  kDetail,
  kContrast
};

// getopt_long also accepts a cut short that fits one name, such as --cs for --csv. The last row,
// all null, ends the table for it; the loops in refuse_long_option meet that row too and must skip
// its null name.
constexpr option kOptions[] = {
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {"records", required_argument, nullptr, kRecords},
    {"no-records", no_argument, nullptr, kNoRecords},
    {"name", required_argument, nullptr, kName},
    {"report", no_argument, nullptr, kReport},
    {"csv", no_argument, nullptr, kCsv},
    {"since", required_argument, nullptr, kSince},
    {"until", required_argument, nullptr, kUntil},
    {"bom", no_argument, nullptr, kBom},
    {"detail", no_argument, nullptr, kDetail},
    {"class", required_argument, nullptr, kClass},
    {"keys", no_argument, nullptr, kKeys},
    {"contrast", no_argument, nullptr, kContrast},
    {nullptr, 0, nullptr, 0},
};

// The option getopt has just refused: a long one as it was written, a short
// one by its letter.
std::string refused_option(char* argv[], int code) {
  // After a long option optind stands one past it, so this is the option as typed.
  const std::string_view written = argv[optind - 1];
  // --help and --version share their codes with -h and -V, so for them only the written form tells
  // long from short.
  if (code >= kRecords || code == 0 || written.starts_with("--")) return std::string(written);
  return std::string("-") + static_cast<char>(code);
}

// A long option getopt refused: one that takes no value given one (getopt
// names it by its code), a cut short that fits several, or none at all.
int refuse_long_option(std::string_view written) {
  // --keys=1 leaves kKeys in optopt, and the message can give the full name even if --ke=1 was
  // typed. An unknown or ambiguous option leaves 0.
  if (optopt != 0) {
    for (const option& known : kOptions) {
      if (known.name != nullptr && known.val == optopt)
        return usage_error(std::string("option '--") + known.name + "' takes no value");
    }
  }
  // Drops the dashes and any value: in "--c=1" the '=' is at 3, and 3 - 2 leaves the one letter
  // "c". Without an '=' the length is huge and substr stops at the end. The caller has checked for
  // the leading "--", so starting at 2 is in range.
  const std::string_view name = written.substr(2, written.find('=') - 2);
  std::string fitting;
  int fits = 0;
  for (const option& known : kOptions) {
    // An empty name, as in "--=1", is a prefix of every name and would be listed as fitting them
    // all.
    if (known.name == nullptr || name.empty() || !std::string_view(known.name).starts_with(name)) continue;
    fitting += std::string(fits++ == 0 ? "" : ", ") + "--" + known.name;
  }
  // "--c" is answered with (--csv, --class, --contrast), in the order of the table.
  if (fits > 1) return usage_error("option " + quoted(written) + " is ambiguous (" + fitting + ")");
  return refuse(written);
}

// What was given, before it is checked as a whole. The fields outside `options` are those settle
// turns into an exit status or a single place.
struct Parsed {
  Options options;
  bool help = false, version = false;
  bool no_records = false;
  std::optional<std::string> records_path, class_name;
};

// One option into `parsed`; a usage error's status, or nothing.
std::optional<int> take(int code, char* argv[], Parsed& parsed) {
  Options& options = parsed.options;
  switch (code) {
    case 'h': parsed.help = true; break;
    case 'V': parsed.version = true; break;
    case kRecords:
      // getopt sets optarg for an option that requires a value, but "--records=" makes it an empty
      // string.
      if (optarg[0] == '\0') return usage_error("'--records' needs a path");
      // A repeated option overwrites the earlier one, so the last path counts.
      parsed.records_path = optarg;
      break;
    case kNoRecords: parsed.no_records = true; break;
    case kName:
      // An empty name and one that cannot be converted both end as nullopt and share the message
      // below.
      options.name = optarg[0] == '\0' ? std::nullopt : utf8_name(optarg);
      if (!options.name) return usage_error("'--name' needs a name, as text in the locale's encoding");
      break;
    case kReport: options.report = true; break;
    case kCsv: options.csv = true; break;
    case kSince:
    case kUntil: {
      const std::string option = code == kSince ? "'--since'" : "'--until'";
      if (!is_date(optarg)) return usage_error(option + " needs a date as YYYY-MM-DD, not " + quoted(optarg));
      (code == kSince ? options.since : options.until) = optarg;
      break;
    }
    case kBom: options.bom = true; break;
    case kDetail: options.detail = true; break;
    case kClass: parsed.class_name = optarg; break;
    case kKeys: options.keys = true; break;
    case kContrast: options.contrast = true; break;
    // The ':' that begins the short option string makes getopt return ':' for a missing value,
    // with the option's code in optopt.
    case ':': return usage_error("option '" + refused_option(argv, optopt) + "' needs a value");
    default:
      // Unknown and ambiguous long options both leave optopt at 0, so the written text is passed
      // on to tell them apart.
      if (std::string_view(argv[optind - 1]).starts_with("--")) return refuse_long_option(argv[optind - 1]);
      return refuse(refused_option(argv, optopt));
  }
  return std::nullopt;
}

// Options that do not go together, or not without --report.
std::optional<int> refuse_mismatches(const Parsed& parsed) {
  // The first clash found is the one reported, so a single line is printed however many there are.
  const Options& options = parsed.options;
  if (parsed.no_records && options.report) return usage_error("'--no-records' does not go with --report");
  if (parsed.records_path && parsed.class_name)
    return usage_error("'--records' and '--class' do not go together");
  // Only the option counts here: settle reads MOKISARU_KEYS after these checks, so having it set
  // does not stop a report.
  if (options.report && options.keys) return usage_error("'--keys' does not go with --report");
  if (options.report && options.contrast) return usage_error("'--contrast' does not go with --report");
  // Returning here keeps the options that belong to a report away from the table below, which
  // would refuse them.
  if (options.report) {
    if (options.bom && !options.csv) return usage_error("'--bom' goes only with --csv");
    return std::nullopt;
  }
  // The order of the rows decides which option is named: --bom --csv without --report complains of
  // '--csv'.
  const std::pair<bool, const char*> report_only[] = {
      {options.csv, "'--csv'"},           {options.bom, "'--bom'"},           {options.detail, "'--detail'"},
      {bool(options.since), "'--since'"}, {bool(options.until), "'--until'"},
  };
  for (const auto& [given, name] : report_only) {
    if (given) return usage_error(std::string(name) + " goes only with --report");
  }
  return std::nullopt;
}

// The place the command line names, else the environment; --no-records
// reads neither. A usage error's status for a class name the writer would
// refuse.
std::variant<std::optional<records::Place>, int> named_place(const Parsed& parsed) {
  using records::Place;
  // Even a MOKISARU_CLASS that of_class would refuse cannot stop a run that keeps no records.
  if (parsed.no_records) return std::nullopt;
  // `source` goes into the message, so the user learns whether the option or the variable held the
  // bad name.
  const auto of_class = [](const std::string& name,
                           const char* source) -> std::variant<std::optional<Place>, int> {
    if (!records::is_class_name(name))
      return usage_error(std::string(source) + " needs a class name of a-z, 0-9 and '-', not " +
                         quoted(name));
    return Place{Place::Kind::Class, name};
  };
  // refuse_mismatches has ruled out both options at once. From here the order of the tests is the
  // precedence: --class wins over MOKISARU_RECORDS, which wins over MOKISARU_CLASS.
  if (parsed.records_path) return records::named_file(*parsed.records_path);
  if (parsed.class_name) return of_class(*parsed.class_name, "'--class'");
  const char* path = std::getenv("MOKISARU_RECORDS");
  // A variable set to nothing counts as unset.
  if (path && path[0] != '\0') return records::named_file(path);
  const char* class_name = std::getenv("MOKISARU_CLASS");
  if (class_name && class_name[0] != '\0') return of_class(class_name, "MOKISARU_CLASS");
  // No place is not an error: settle decides whether the user's own is needed.
  return std::nullopt;
}

// Options that go together, and the environment.
std::variant<Options, int> settle(int argc, char* argv[], Parsed parsed) {
  Options& options = parsed.options;
  if (parsed.help || parsed.version) {
    // Either stands alone; the first argument out of place is named.
    if (argc > 2 || (parsed.help && parsed.version)) {
      // "--help --csv" names --csv, the second argument; "--csv --help" names --csv, the first.
      // "-hV" is a single argument asking for both, and is named itself.
      const std::string_view first = argv[1];
      return refuse(argc > 2 && (first == "--help" || first == "-h" || first == "--version" || first == "-V")
                        ? argv[2]
                        : argv[1]);
    }
    // The int alternative, 0 included, means that the command line has been answered.
    if (parsed.help) return write_to(stdout, usage_text());
    return write_to(stdout, version_text());
  }
  if (const std::optional<int> status = refuse_mismatches(parsed)) return *status;
  const std::variant<std::optional<records::Place>, int> named = named_place(parsed);
  if (const int* status = std::get_if<int>(&named)) return *status;
  const std::optional<records::Place>& place = std::get<std::optional<records::Place>>(named);
  // Only now, asked for, is the user's own place looked for.
  options.keep_records = !parsed.no_records && (place || options.name);
  // A plain start leaves the place empty. --name alone, or --report with no place named, falls
  // back on own_place(); a place without a name is enough to keep records.
  if (options.keep_records || options.report) options.place = place ? place : records::own_place();
  const char* keys = std::getenv("MOKISARU_KEYS");
  // Only the exact text "1" counts, and the variable can only switch the keys on: "0" does not
  // undo --keys.
  if (keys && std::string_view(keys) == "1") options.keys = true;
  const char* contrast = std::getenv("MOKISARU_CONTRAST");
  if (contrast && std::string_view(contrast) == "1") options.contrast = true;
  return options;
}

}  // namespace

std::variant<Options, int> read_command_line(int argc, char* argv[]) {
  Parsed parsed;
  // Silences getopt's own messages, leaving the one-line errors made here.
  opterr = 0;
  // A plain start reads no options: getopt's code need not be paged in.
  for (int code; argc > 1 && (code = getopt_long(argc, argv, ":hV", kOptions, nullptr)) != -1;) {
    // Reading stops at the first error, so "--bad --help" reports --bad and prints no help.
    if (const std::optional<int> status = take(code, argv, parsed)) return *status;
  }
  // The drill takes no operands. Without arguments getopt is never called, optind keeps its
  // initial 1 and the test is false.
  if (optind < argc) return refuse(argv[optind]);
  return settle(argc, argv, std::move(parsed));
}

int run_report(const Options& options) {
  const std::string writer = records::writer_program();
  std::vector<std::string> arguments = {writer, "report"};
  // For a report settle has already tried own_place(), so an empty place means that it found none.
  if (!options.place) {
    write_to(stderr, tk::to_locale_text("mokisaru: 記録を読めませんでした / cannot read the records: "
                                        "no absolute HOME or XDG_DATA_HOME to find them in") +
                         '\n');
    return kFailure;
  }
  // The report opens the file read-only: the user's own folder needs no
  // making.
  const std::vector<std::string> where = options.place->writer_arguments();
  // front() requires that writer_arguments() gives at least one element.
  arguments.push_back(where.front());
  // Joined with '=', a value that starts with a dash stays part of its option.
  if (options.name) arguments.push_back("--name=" + *options.name);
  if (options.since) arguments.push_back("--since=" + *options.since);
  if (options.until) arguments.push_back("--until=" + *options.until);
  for (const auto& [given, flag] :
       {std::pair{options.csv, "--csv"}, {options.bom, "--bom"}, {options.detail, "--detail"}}) {
    if (given) arguments.emplace_back(flag);
  }
  arguments.push_back("--charset=" + locale_encoding());
  // These pointers lead into the strings of `arguments`, which must not grow or change after this:
  // a reallocation would leave them dangling.
  std::vector<char*> argv;
  for (std::string& argument : arguments) argv.push_back(argument.data());
  argv.push_back(nullptr);
  // A successful execv discards the stdio buffers with the rest of the process, so pending output
  // has to go out first.
  std::fflush(nullptr);
  // Returns only on failure; otherwise the writer's exit status becomes this process's.
  execv(writer.c_str(), argv.data());
  // Copied before the calls below can change errno.
  const std::string why = std::strerror(errno);
  write_to(stderr,
           tk::to_locale_text("mokisaru: 記録を読めませんでした / cannot read the records: cannot start ") +
               encoding::printable_ascii(writer) + ": " + why + '\n');
  return kFailure;
}

}  // namespace drill
