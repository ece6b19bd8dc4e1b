// SPDX-License-Identifier: MIT
// Every round and problem, one row a problem, in the order the rounds were
// recorded (the file's own order: no sort, whatever its size), UTF-8 with
// CR LF, each row written as the statement steps.

#include <charconv>
#include <iterator>
#include <optional>
#include <string_view>

#include "records/report/shown.h"
#include "records/report/views.h"
#include "text/encoding.h"

namespace records {

namespace {

constexpr const char* kColumns[] = {
    "round",   "started",  "account",        "pupil",   "problem_set",         "finished",
    "seconds", "score",    "position",       "problem", "first_attempt_right", "wrong_answers",
    "skipped", "answered", "answer_seconds",
};

enum class Kind { Integer, Real, Text, Caption, Fact };
constexpr Kind kKinds[] = {
    Kind::Integer, Kind::Text,    Kind::Text,    Kind::Text,    Kind::Caption,
    Kind::Integer, Kind::Integer, Kind::Integer, Kind::Integer, Kind::Fact,
    Kind::Integer, Kind::Integer, Kind::Integer, Kind::Integer, Kind::Real,
};
static_assert(std::size(kColumns) == std::size(kKinds));
constexpr int kFirstProblemColumn = 8;  // position

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

// A field as a spreadsheet takes it whole and as text: one that a
// spreadsheet would start a formula with (= + - @) is led by an
// apostrophe; a comma or a quote makes the field quoted, its quotes
// doubled. Control and invisible characters are '?' already.
void append_text(std::string& row, std::string_view text) {
  std::string field = encoding::printable_utf8(text);
  if (!field.empty() && std::string_view("=+-@").find(field[0]) != std::string_view::npos)
    field.insert(0, "'");
  if (field.find_first_of(",\"") == std::string::npos) {
    row += field;
    return;
  }
  row += '"';
  for (const char c : field) row += c == '"' ? std::string_view("\"\"") : std::string_view(&c, 1);
  row += '"';
}

// The shortest text that reads back as the same number.
void append_real(std::string& row, double value) {
  char text[32];
  const auto written = std::to_chars(text, text + sizeof text, value);
  row.append(text, written.ptr);
}

void append_field(std::string& row, const Statement& rows, int column) {
  if (rows.is_null(column)) return;
  switch (kKinds[column]) {
    case Kind::Integer: row += std::to_string(rows.integer(column)); break;
    case Kind::Real: append_real(row, rows.real(column)); break;
    case Kind::Text: append_text(row, rows.text(column)); break;
    case Kind::Caption: append_text(row, caption_utf8(rows.text(column))); break;
    case Kind::Fact: append_text(row, fact_csv(rows.text(column))); break;
  }
}

std::string header(bool bom) {
  std::string names;
  for (const char* name : kColumns) names += (names.empty() ? "" : ",") + std::string(name);
  return std::string(bom ? kByteOrderMark : "") + names + "\r\n";
}

}  // namespace

bool write_csv(const Source& source, Output& out) {
  const Selection& selection = source.selection;
  const std::string sql = "SELECT r.id, r.started, " + selection.who() +
                          ", r.pupil, r.problem_set, r.finished, r.seconds, r.score, p.position, p.problem,"
                          " p.first_attempt_right, p.wrong_answers, p.skipped, p.answered, " +
                          selection.problem_seconds() + " FROM rounds r JOIN problems p ON p.round = r.id" +
                          selection.where() + " ORDER BY r.id, p.position";
  Statement rows(source.db, sql.c_str());
  selection.bind(rows);
  bool any = false;
  std::optional<std::int64_t> round;
  std::string round_fields, row;
  while (rows.step()) {
    if (!any) out.bytes(header(source.request.bom));
    any = true;
    // A round's fields repeat on each of its problems' rows: made once.
    if (rows.integer(0) != round) {
      round = rows.integer(0);
      round_fields.clear();
      for (int column = 0; column < kFirstProblemColumn; ++column) {
        append_field(round_fields, rows, column);
        round_fields += ',';
      }
    }
    row = round_fields;
    for (int column = kFirstProblemColumn; column < static_cast<int>(std::size(kColumns)); ++column) {
      if (column > kFirstProblemColumn) row += ',';
      append_field(row, rows, column);
    }
    row += "\r\n";
    out.bytes(row);
  }
  return any;
}

}  // namespace records
