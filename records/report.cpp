// SPDX-License-Identifier: MIT
#include "records/report.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <iterator>

#include "records/monotonic.h"
#include "records/schema.h"
#include "text/encoding.h"
#include "text/sjis.h"

namespace records {

using encoding::printable_ascii;
using encoding::printable_utf8;
using encoding::shift_jis_from_utf8;

namespace {

// How long a reader waits for a file another process is setting up.
constexpr double kReadWaitSeconds = 2.0;
// At most this many facts reach the table, through the query's LIMIT.
constexpr std::size_t kFactsShown = 5;
constexpr std::size_t kLineColumns = 80;
constexpr std::size_t kNameColumns = 60;

// The rounds a request asks for: ?1 the pupil, ?2 the first day, each NULL
// for all.
const std::string kChosen = " (?1 IS NULL OR r.pupil = ?1) AND (?2 IS NULL OR r.started >= ?2) ";

// A problem counts towards the facts missed once it was answered, skipped
// or answered wrong; the one left untouched when a round was given up does
// not.
const std::string kAttempted = " (p.answered OR p.skipped OR p.wrong_answers > 0) ";

// --- Shift-JIS columns: a byte is a column -----------------------------------

std::string cut_to(std::string_view text, std::size_t columns) {
  // A two-byte character that would cross the limit is dropped whole: three of them cut to 5
  // columns leave 4 bytes, because the third would end at 6.
  std::size_t end = 0;
  while (end < text.size() && end + sjis::char_length(text, end) <= columns)
    end += sjis::char_length(text, end);
  return std::string(text.substr(0, end));
}

// The gap cannot wrap below zero, because cut_to() never returns more than `columns` bytes. When a
// wide character was dropped at the edge, the gap also fills the odd column left over.
std::string padded(std::string_view text, std::size_t columns, bool right) {
  const std::string cut = cut_to(text, columns);
  const std::string gap(columns - cut.size(), ' ');
  return right ? gap + cut : cut + gap;
}

std::string formatted(const char* format, double value) {
  char text[32];
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string count(std::int64_t n) { return std::to_string(n); }

// --- reading ---------------------------------------------------------------------

struct Reader {
  // Both are references, so a Reader must not outlive the database and request that read() was
  // called with.
  Database& db;
  const ReportRequest& request;
};

// Binds a statement over the rounds asked for to the request, and to
// `pupil` when one is given.
void narrow(Statement& statement, const Reader& reader, const std::optional<std::string>& pupil) {
  // The day is compared as text: 2026-12-21T10:15:03+09:00 sorts after 2026-12-21, its own
  // beginning, so rounds of the first day itself are included.
  statement.bind(1, pupil).bind(2, reader.request.since);
}

// --- the table -------------------------------------------------------------------

struct Column {
  const char* heading;
  std::size_t width;
};
// The widths and the two leading spaces make a row of 60 columns. SetCells takes its size from
// this array, so a new column also needs a cell in add_sets(), or it stays blank.
constexpr Column kSetColumns[] = {
    {"問題の種類", 20}, {"回数", 6}, {"うち途中", 10}, {"最高タイム", 12}, {"平均点", 10},
};
using SetCells = std::array<std::string, std::size(kSetColumns)>;

std::string set_row(const SetCells& cells) {
  std::string row = "  ";
  for (std::size_t i = 0; i < cells.size(); ++i) row += padded(cells[i], kSetColumns[i].width, i > 0);
  // Trimming bytes cannot split a character, since a space is never the second byte of a Shift-JIS
  // pair.
  return row.substr(0, row.find_last_not_of(' ') + 1);
}

// Per problem set: the rounds, those given up, the best time and the mean
// score of those finished.
void add_sets(const Reader& reader, const std::optional<std::string>& pupil,
              std::vector<std::string>& lines) {
  SetCells headings;
  for (std::size_t i = 0; i < headings.size(); ++i) headings[i] = kSetColumns[i].heading;
  lines.push_back(set_row(headings));
  const std::string sql =
      "SELECT r.problem_set, count(*), sum(NOT r.finished), min(r.seconds), avg(r.score) FROM rounds r "
      "WHERE" +
      kChosen + "GROUP BY r.problem_set ORDER BY min(r.started)";
  Statement sets(reader.db, sql.c_str());
  narrow(sets, reader, pupil);
  while (sets.step()) {
    // min() and avg() skip NULLs, so the minimum is NULL only when no round in the group has a
    // time; the time and the score then both show a dash.
    const bool finished = !sets.is_null(3);
    lines.push_back(set_row({
        shift_jis_from_utf8(sets.text(0)),
        count(sets.integer(1)),
        count(sets.integer(2)),
        finished ? count(sets.integer(3)) + "秒" : "－",
        finished ? formatted("%.1f", sets.real(4)) + "点" : "－",
    }));
  }
}

// The facts most often missed at the first attempt: "7-5: 6回中4回".
void add_missed_facts(const Reader& reader, const std::optional<std::string>& pupil,
                      std::vector<std::string>& lines) {
  // Facts are ranked by the number of misses, then by the share missed: 4 of 6 comes before 4 of
  // 8. The factor 1.0 forces real division, as 4 / 6 in whole numbers would be 0 and the shares
  // would all but vanish. The problem's text settles what is still equal, which keeps the order
  // the same from run to run.
  const std::string sql =
      "SELECT p.problem, count(*), sum(NOT p.first_attempt_right) AS missed"
      " FROM problems p JOIN rounds r ON r.id = p.round WHERE" +
      kChosen + "AND" + kAttempted +
      "GROUP BY p.problem HAVING missed > 0 ORDER BY missed DESC, 1.0 * missed / count(*) DESC, p.problem"
      " LIMIT " +
      std::to_string(kFactsShown);
  Statement facts(reader.db, sql.c_str());
  narrow(facts, reader, pupil);
  std::vector<std::string> shown;
  while (facts.step()) {
    shown.push_back(cut_to(shift_jis_from_utf8(facts.text(0)), 8) + ": " + count(facts.integer(1)) + "回中" +
                    count(facts.integer(2)) + "回");
  }
  if (shown.empty()) {
    lines.emplace_back("  最初の答えでまちがえた問題: なし");
    return;
  }
  lines.emplace_back("  最初の答えでまちがえることが多い問題:");
  std::string line = "   ";
  for (const std::string& fact : shown) {
    // The 2 is the full-width space set between facts. "7-5: 6回中4回" takes 13 columns, so five such
    // facts end at column 77 and stay on one line; with two-digit counts each takes 15, and the
    // fifth would end at 87 and wraps.
    if (line.size() + 2 + fact.size() > kLineColumns) {
      lines.push_back(line);
      line = "   ";
    }
    // A line longer than its three-space indent already holds a fact, so only then is the wide
    // separator used.
    line += (line.size() > 3 ? "　" : " ") + fact;
  }
  lines.push_back(line);
}

// An outer query yields one row per pupil, and the two inner sections run their own queries for
// that pupil while it is still being stepped. They go through narrow() as well, so the first day
// asked for limits them in the same way.
std::vector<std::string> table(const Reader& reader) {
  std::vector<std::string> lines;
  const std::optional<std::string>& since = reader.request.since;
  lines.push_back(std::string("もきさるの記録") + (since ? "（" + printable_ascii(*since) + " から）" : ""));
  const std::string sql =
      "SELECT r.pupil, count(*), sum(NOT r.finished), max(r.started) FROM rounds r WHERE" + kChosen +
      "GROUP BY r.pupil ORDER BY r.pupil";
  Statement pupils(reader.db, sql.c_str());
  narrow(pupils, reader, reader.request.pupil);
  while (pupils.step()) {
    // This name takes the place of the request's pupil in the inner queries; the request may name
    // nobody, which would mix all pupils in each section.
    const std::optional<std::string> pupil = pupils.text(0);
    lines.emplace_back();
    lines.push_back("名前: " + cut_to(shift_jis_from_utf8(*pupil), kNameColumns));
    lines.push_back("  記録 " + count(pupils.integer(1)) + "回（うち途中でやめた回 " +
                    count(pupils.integer(2)) + "回）　最後の回 " +
                    printable_ascii(pupils.text(3).substr(0, 10)));
    add_sets(reader, pupil, lines);
    add_missed_facts(reader, pupil, lines);
  }
  // Only the title was written, so no pupil matched. An empty table is how read() learns that
  // there is nothing to show.
  if (lines.size() == 1) lines.clear();
  return lines;
}

// --- CSV -------------------------------------------------------------------------

// A field as a spreadsheet takes it whole and as text: a leading = + - @
// would start a formula, so it is led by an apostrophe; a comma or a quote
// makes the field quoted, its quotes doubled.
std::string csv_field(std::string_view text) {
  std::string field = printable_utf8(text);
  // The apostrophe goes in before the quoting, so that it ends up inside the quotes: =1,2 becomes
  // "'=1,2".
  if (!field.empty() && std::string_view("=+-@").find(field[0]) != std::string_view::npos)
    field.insert(0, "'");
  if (field.find_first_of(",\"") == std::string::npos) return field;
  std::string quoted = "\"";
  for (const char c : field) quoted += c == '"' ? "\"\"" : std::string(1, c);
  return quoted + '"';
}

// The names are matched to the query's columns by position alone. This list, the SELECT in csv()
// and the indices in kCsvTextColumns have to change together.
constexpr const char* kCsvColumns[] = {
    "round",         "started", "pupil",    "problem_set", "finished",
    "seconds",       "score",   "position", "problem",     "first_attempt_right",
    "wrong_answers", "skipped", "answered",
};
// The text columns; the others are whole numbers, or empty for NULL.
constexpr int kCsvTextColumns[] = {1, 2, 3, 8};

std::string csv(const Reader& reader) {
  const std::string sql =
      "SELECT r.id, r.started, r.pupil, r.problem_set, r.finished, r.seconds, r.score, p.position, p.problem,"
      " p.first_attempt_right, p.wrong_answers, p.skipped, p.answered"
      " FROM rounds r JOIN problems p ON p.round = r.id WHERE" +
      kChosen + "ORDER BY r.started, r.id, p.position";
  Statement rows(reader.db, sql.c_str());
  narrow(rows, reader, reader.request.pupil);
  std::string out;
  while (rows.step()) {
    for (int column = 0; column < static_cast<int>(std::size(kCsvColumns)); ++column) {
      if (column > 0) out += ',';
      const bool text = std::find(std::begin(kCsvTextColumns), std::end(kCsvTextColumns), column) !=
                        std::end(kCsvTextColumns);
      if (text) {
        out += csv_field(rows.text(column));
      } else if (!rows.is_null(column)) {
        // A NULL adds nothing between its commas, which keeps it apart from a real 0 and the later
        // columns in place.
        out += count(rows.integer(column));
      }
    }
    out += "\r\n";
  }
  // Without rows even the header is left out, because read() takes an empty string to mean that
  // nothing matched.
  if (out.empty()) return out;
  std::string header;
  for (const char* name : kCsvColumns) header += (header.empty() ? "" : ",") + std::string(name);
  return header + "\r\n" + out;
}

// --- the report --------------------------------------------------------------------

Report nothing_to_show(const ReportRequest& request, const char* japanese, const char* english) {
  const std::string line = std::string(japanese) + " / " + english + ": " + printable_ascii(request.path);
  Report report;
  // Having nothing to show is not an error, so the status stays 0. With CSV the line goes to the
  // message, or a program reading the output would take it for data.
  if (request.csv) {
    report.message = line;
  } else {
    report.table = {line};
  }
  return report;
}

Report cannot_read(const ReportRequest& request, const Failure& failure) {
  Report report;
  report.status = 1;
  report.message = failure_line(Failed::Reading, failure, request.path);
  return report;
}

Report read(Database& db, const ReportRequest& request) {
  // The wait is set before kind_of() takes the first look at the file, which another process may
  // still be setting up.
  db.wait_until(monotonic_seconds() + kReadWaitSeconds);
  const FileKind kind = kind_of(db);
  if (kind == FileKind::Empty) return nothing_to_show(request, "記録はまだありません", "no records yet");
  // Thrown so that it takes the same way out as a failing query: make_report() catches both and
  // turns them into a report with status 1.
  if (kind != FileKind::Ours) throw DatabaseError{failure_of_kind(kind)};
  // One snapshot for every query, whatever is written meanwhile.
  db.execute("BEGIN");
  const Reader reader{db, request};
  Report report;
  if (request.csv) {
    report.csv = csv(reader);
  } else {
    report.table = table(reader);
  }
  if (report.csv.empty() && report.table.empty()) {
    // The file does hold records when a filter left none, so the reader is told that none match
    // and not that there are none yet.
    const bool narrowed = request.pupil || request.since;
    return narrowed ? nothing_to_show(request, "該当する記録はありません", "no records match")
                    : nothing_to_show(request, "記録はまだありません", "no records yet");
  }
  return report;
}

}  // namespace

// Checks that the file is there, opens it, and leaves the rest to read(). A missing file gives an
// ordinary report with status 0, while another stat failure or a DatabaseError gives status 1 and
// a message.
Report make_report(const ReportRequest& request) {
  struct stat file {};
  if (::stat(request.path.c_str(), &file) != 0) {
    if (errno == ENOENT) return nothing_to_show(request, "記録はまだありません", "no records yet");
    return cannot_read(request, failure_of_errno(errno));
  }
  try {
    // Opened inside the try, so that a DatabaseError from opening the file is reported like one
    // from reading it.
    Database db(request.path, false);
    return read(db, request);
  } catch (const DatabaseError& error) {
    return cannot_read(request, error.failure);
  }
}

}  // namespace records
