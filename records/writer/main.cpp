// SPDX-License-Identifier: MIT
// mokisaru-records: keeps the rounds the drill hands over, and reports on
// them, in a process of its own, so that the drill never loads SQLite.
//
//   mokisaru-records write <where>            rounds on the standard input
//   mokisaru-records report <where> [--name=NAME] [--since=DATE] [--until=DATE]
//                    [--csv] [--bom] [--detail] [--charset=NAME]
//   <where>: --records=PATH [--own-folder] | --class=NAME
//
// Failures of `write` go to descriptor 3 when it is open, else to the
// standard error, one line each. MOKISARU_CLASS_ROOT, the folder that holds
// the classes, is the build's: no caller may choose it.

#include <fcntl.h>
#include <unistd.h>

#include <climits>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "records/report/report.h"
#include "records/report/schema.h"
#include "records/writer/class_folder.h"
#include "records/writer/privileges.h"
#include "records/writer/write_rounds.h"
#include "text/encoding.h"

namespace records::writer {

namespace {

constexpr int kStatusFd = 3;
constexpr int kUsage = 2;
constexpr std::size_t kMaxNameBytes = 256;
constexpr const char* kCharsets[] = {"UTF-8", "SHIFT_JIS", "CP932", "EUC-JP"};

struct Arguments {
  bool write = false;
  std::optional<std::string> records;
  bool own_folder = false;
  std::optional<std::string> class_name;
  ReportRequest report;
};

int usage(const char* why) {
  std::fprintf(stderr, "mokisaru-records: %s\n", why);
  return kUsage;
}

bool is_date(std::string_view text) {
  if (text.size() != 10 || text[4] != '-' || text[7] != '-') return false;
  for (std::size_t i = 0; i < text.size(); ++i)
    if (i != 4 && i != 7 && (text[i] < '0' || text[i] > '9')) return false;
  return true;
}

bool is_name(std::string_view text) {
  return !text.empty() && text.size() <= kMaxNameBytes && encoding::printable_utf8(text) == text;
}

bool is_charset(std::string_view text) {
  for (const char* charset : kCharsets)
    if (text == charset) return true;
  return false;
}

// The value of "--key=value" when `argument` is that option.
std::optional<std::string_view> value_of(std::string_view argument, std::string_view key) {
  if (!argument.starts_with(key) || argument.size() <= key.size() || argument[key.size()] != '=')
    return std::nullopt;
  return argument.substr(key.size() + 1);
}

// Fills an option's slot once: false when it is filled already.
bool once(std::optional<std::string>& slot, std::string_view value) {
  if (slot) return false;
  slot = std::string(value);
  return true;
}

// One of the report's options; why not, when it is unknown, repeated or
// its value is not one it may take.
const char* take_report_option(std::string_view argument, ReportRequest& report) {
  for (const auto& [key, flag] :
       {std::pair{"--csv", &report.csv}, {"--bom", &report.bom}, {"--detail", &report.detail}}) {
    if (argument != key) continue;
    *flag = true;
    return nullptr;
  }
  for (const auto& [key, day] : {std::pair{"--since", &report.since}, {"--until", &report.until}}) {
    if (const auto value = value_of(argument, key))
      return is_date(*value) && once(*day, *value) ? nullptr
                                                   : "--since and --until take one date, YYYY-MM-DD";
  }
  if (const auto name = value_of(argument, "--name"))
    return is_name(*name) && once(report.pupil, *name) ? nullptr : "--name takes one printable UTF-8 name";
  if (const auto charset = value_of(argument, "--charset")) {
    if (!is_charset(*charset)) return "--charset takes UTF-8, SHIFT_JIS, CP932 or EUC-JP";
    report.charset = std::string(*charset);
    return nullptr;
  }
  return "unknown option";
}

// One option; why not, as above.
const char* take(std::string_view argument, Arguments& args) {
  if (const auto path = value_of(argument, "--records")) {
    if (!path->starts_with('/') || path->size() >= PATH_MAX) return "--records takes an absolute path";
    return once(args.records, *path) ? nullptr : "--records given twice";
  }
  if (const auto name = value_of(argument, "--class")) {
    if (!is_class_name(*name)) return "a class name is [a-z0-9][a-z0-9-]{0,31}";
    return once(args.class_name, *name) ? nullptr : "--class given twice";
  }
  if (argument == "--own-folder") {
    args.own_folder = true;
    return nullptr;
  }
  return args.write ? "write takes only where the records are" : take_report_option(argument, args.report);
}

const char* parse(int argc, char** argv, Arguments& args) {
  if (argc < 2) return "usage: mokisaru-records write|report <where> [options]";
  const std::string_view command = argv[1];
  if (command != "write" && command != "report") return "the command is write or report";
  args.write = command == "write";
  for (int i = 2; i < argc; ++i)
    if (const char* wrong = take(argv[i], args)) return wrong;
  if (args.records.has_value() == args.class_name.has_value())
    return "give one of --records=PATH and --class=NAME";
  if (args.own_folder && !args.records) return "--own-folder goes with --records";
  if (args.report.bom && !args.report.csv) return "--bom goes with --csv";
  return nullptr;
}

// The line for a failure before any file was touched, on the standard
// error in the report's encoding, or as `write` reports.
void fail(const Failure& failure, const std::string& where, bool keeping, const std::string& charset,
          int status_fd) {
  const std::string line = failure_line(keeping ? Failed::Keeping : Failed::Reading, failure, where);
  const std::string text =
      keeping ? status_line(line)
              : encoding::converted(line, "CP932", charset.c_str()).value_or(encoding::printable_ascii(line));
  const std::string ended = text + '\n';
  (void)!write(status_fd, ended.data(), ended.size());
}

struct Place {
  std::string path;
  NewFile new_file;
  std::optional<std::string> account;  // the rounds a pupil of a class may see
};

// Where the records are, the helper's accounts settled first: the class's
// file under the helper's own account, a file the caller names under the
// caller's alone.
std::optional<Place> place(const Arguments& args, const Caller& caller, Failure& failure) {
  if (args.records) {
    if (!become_caller(caller)) return failure = account_switch_failure(), std::nullopt;
    return Place{*args.records, {.make_folders = args.own_folder, .mode = 0600}, std::nullopt};
  }
  if (!become_helper(caller)) return failure = account_switch_failure(), std::nullopt;
  const auto folder = class_folder(MOKISARU_CLASS_ROOT, *args.class_name, caller.helper_uid, failure);
  if (!folder) return std::nullopt;
  std::optional<std::string> account;
  if (!may_see_everyone(caller, folder->teachers)) account = caller.account;
  return Place{folder->records, {.make_folders = false, .mode = 0640, .follow_links = false}, account};
}

int report(const Arguments& args, const Place& where) {
  ReportRequest request = args.report;
  request.path = where.path;
  request.account = where.account;
  // A FIFO or a device would hold the report up, or be read as records.
  if (const FileCheck check = check_file(where.path, where.new_file.follow_links); check.failure) {
    fail(*check.failure, where.path, false, request.charset, STDERR_FILENO);
    return 1;
  }
  return write_report(request, stdout, stderr);
}

int run(int argc, char** argv, int status_fd) {
  clean_start();
  const Caller who = caller();
  Arguments args;
  if (const char* wrong = parse(argc, argv, args)) return usage(wrong);
  const std::string shown = args.records ? *args.records : "--class=" + *args.class_name;
  Failure failure;
  const std::optional<Place> where = place(args, who, failure);
  if (!where) {
    fail(failure, shown, args.write, args.report.charset, args.write ? status_fd : STDERR_FILENO);
    return 1;
  }
  if (!args.write) return report(args, *where);
  SqliteStore store(where->path, where->new_file);
  return write_rounds(STDIN_FILENO, store, who.account, shown, status_fd);
}

}  // namespace

}  // namespace records::writer

int main(int argc, char** argv) {
  // Taken before anything is opened: descriptor 3 is the caller's status
  // pipe only if it came open.
  const int status_fd =
      fcntl(records::writer::kStatusFd, F_GETFD) >= 0 ? records::writer::kStatusFd : STDERR_FILENO;
  return records::writer::run(argc, argv, status_fd);
}
