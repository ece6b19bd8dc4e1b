// SPDX-License-Identifier: MIT
// The text report, 80 columns of Shift-JIS (a byte a column). For one
// child: per problem set, the rounds by week or day (is the child getting
// faster?) and the facts not yet known (which to practise). For a class:
// a line a child, the facts most children have not yet learnt, who has not
// played since --since, and with --detail every child's own part.

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <iterator>

#include "records/report/functions.h"
#include "records/report/progress.h"
#include "records/report/shown.h"
#include "records/report/views.h"
#include "text/encoding.h"
#include "text/sjis.h"

namespace records {

namespace {

// Writes the text report for the rounds a request selects. write_text looks for up to two
// children, which settles whether there is nothing to write, one child's part or a class, and
// fixes the last week's first day that the later steps share. A child's part is built by feeding
// joined rows into a ChildProgress, written out once that child's rows end; the class's part comes
// from SQL aggregates. Recorded text is converted from UTF-8 to Shift-JIS before it is cut or
// padded, because widths are counted in bytes.
constexpr std::size_t kLineColumns = 80;
constexpr std::size_t kNameColumns = 60;
constexpr std::size_t kCaptionColumns = 40;
constexpr std::size_t kClassFactsShown = 10;
constexpr int kLastWeekDays = 7;

// --- Shift-JIS columns --------------------------------------------------------

std::string cut_to(std::string_view text, std::size_t columns) {
  // A character that would cross the limit is left out whole: three full-width characters cut to 5
  // columns keep 4 bytes, not half of the third character.
  std::size_t end = 0;
  while (end < text.size() && end + sjis::char_length(text, end) <= columns)
    end += sjis::char_length(text, end);
  return std::string(text.substr(0, end));
}

std::string padded(std::string_view text, std::size_t columns, bool right) {
  const std::string cut = cut_to(text, columns);
  // cut_to never returns more than `columns` bytes, so this subtraction cannot wrap around.
  const std::string gap(columns - cut.size(), ' ');
  return right ? gap + cut : cut + gap;
}

// The width is in bytes, so in columns, and the cells stand side by side with no separator. With
// their indents the period table takes 4 + 62 = 66 columns and the class table 2 + 72 = 74, both
// within kLineColumns.
struct Column {
  const char* heading;
  std::size_t width;
};

// The first cell is aligned left and the others right, for the headings as for the values, so that
// both line up.
template <std::size_t N>
std::string row_of(std::string_view indent, const Column (&columns)[N],
                   const std::array<std::string, N>& cells) {
  std::string row(indent);
  for (std::size_t i = 0; i < N; ++i) row += padded(cells[i], columns[i].width, i > 0);
  // The second byte of a Shift-JIS character is never a space, so trimming by bytes cannot split
  // one. A row of spaces alone becomes empty, as npos + 1 is 0.
  return row.substr(0, row.find_last_not_of(' ') + 1);
}

template <std::size_t N>
std::string headings_of(std::string_view indent, const Column (&columns)[N]) {
  std::array<std::string, N> cells;
  for (std::size_t i = 0; i < N; ++i) cells[i] = columns[i].heading;
  return row_of(indent, columns, cells);
}

// Items one after another, separated by a full-width space, in lines of at
// most 80 columns.
void write_wrapped(Output& out, const std::vector<std::string>& items) {
  const std::string indent = "    ";
  std::string line = indent;
  for (const std::string& item : items) {
    // The 2 is the width of the full-width space. Facts like "7-5" take 6 columns: the first
    // brings the line to 10 and each further one adds 8, so nine fit, at 74 columns, and a tenth
    // would need 82. The first condition lets an item too long for any line stand alone instead of
    // leaving an empty line before it.
    if (line.size() > indent.size() && line.size() + 2 + item.size() > kLineColumns) {
      out.line(line);
      line = indent;
    }
    line += (line.size() > indent.size() ? "　" : "") + item;
  }
  // Callers return early when they have no items; an empty list would write a line of bare indent.
  out.line(line);
}

// --- values -------------------------------------------------------------------

std::string number(const char* format, double value) {
  char text[32];
  // snprintf stops at the buffer's size, so a huge value from the file is cut short and does not
  // overflow it.
  std::snprintf(text, sizeof text, format, value);
  return text;
}

std::string seconds_shown(std::optional<double> seconds) {
  if (!seconds) return "－";
  // A whole number is shown without decimals: 42.0 gives "42", 42.5 gives "42.5".
  return number(*seconds == std::floor(*seconds) ? "%.0f" : "%.1f", *seconds) + "秒";
}

std::string score_shown(std::optional<double> score) { return score ? number("%.1f", *score) + "点" : "－"; }

// Ten bytes are the length of YYYY-MM-DD, so a start time loses its time of day. The file's text
// may be no date at all, hence the conversion to printable ASCII.
std::string day_shown(const std::string& day) { return encoding::printable_ascii(day.substr(0, 10)); }

std::string name_sjis(const std::string& utf8) { return encoding::shift_jis_from_utf8(utf8); }

// The child's display name, and the account beside it where it is not the
// name.
std::string label_of(std::string_view who, std::string_view name) {
  const std::string label = name_sjis(std::string(name));
  // The names are compared as recorded, in UTF-8. In a file of version 1 the pupil stands for the
  // account, so the two are equal and the name appears alone.
  return name == who ? label : label + "（" + name_sjis(std::string(who)) + "）";
}

std::optional<double> mean_of(const Period& period) {
  // With no scored round there is nothing to divide by; score_shown turns the missing mean into a
  // dash.
  return period.scored ? std::optional(period.score_sum / period.scored) : std::nullopt;
}

// --- reading ------------------------------------------------------------------

std::vector<std::string> first_children(const Source& source, int most) {
  // DISTINCT works on the account and display name together, so two names on one account count as
  // two children. Only the account is kept from each row, which makes the number of entries the
  // part to rely on. The limit spares reading on once the caller's question is answered.
  const std::string sql = "SELECT DISTINCT " + source.selection.child() + " FROM rounds r" +
                          source.selection.where() + " LIMIT " + std::to_string(most);
  Statement children(source.db, sql.c_str());
  source.selection.bind(children);
  std::vector<std::string> found;
  while (children.step()) found.push_back(children.text(0));
  return found;
}

// The report's last day: --until, or the day of the newest round asked for.
std::string last_day(const Source& source) {
  if (source.request.until) return *source.request.until;
  const std::string sql = "SELECT substr(max(r.started), 1, 10) FROM rounds r" + source.selection.where();
  Statement newest(source.db, sql.c_str());
  source.selection.bind(newest);
  // max() without GROUP BY gives one row even over no rounds, and its value is then NULL.
  // write_text calls this only after it has found a child, so there is a round to take the day
  // from.
  return newest.step() ? newest.text(0) : std::string();
}

std::optional<double> optional_real(const Statement& row, int column) {
  return row.is_null(column) ? std::nullopt : std::optional(row.real(column));
}

// Each child's rounds in the order played, one child after another.
void for_each_child(const Source& source, const std::string& last_week_from,
                    const std::function<void(const ChildProgress&)>& take) {
  const Selection& selection = source.selection;
  // The LEFT JOIN keeps a round that has no problems, as one row with NULL in the problem's
  // columns. Ordering by child first keeps a child's rows together, so one ChildProgress at a time
  // is enough; r.id keeps the rows of two rounds with the same start from mixing. The column
  // numbers below follow this list, with the child taking 0 and 1.
  const std::string sql = "SELECT " + selection.child() +
                          ", r.started, r.problem_set, r.finished, r.seconds, r.score, r.id,"
                          " p.problem, p.first_attempt_right, p.wrong_answers, p.skipped, p.answered, " +
                          selection.problem_seconds() +
                          " FROM rounds r LEFT JOIN problems p ON p.round = r.id" + selection.where() +
                          " ORDER BY " + selection.child() + ", r.started, r.id, p.position";
  Statement rows(source.db, sql.c_str());
  selection.bind(rows);
  std::optional<ChildProgress> child;
  // Empty before the first row, so that row always counts as a new round.
  std::optional<std::int64_t> round;
  while (rows.step()) {
    // A round's fields repeat on each of its problems' rows: read once.
    if (rows.integer(7) != round) {
      round = rows.integer(7);
      const std::string_view who = rows.view(0), name = rows.view(1);
      // A child is complete only when another one's first row arrives. `take` gets a reference
      // that holds just for the call, since the object is then reset for the next child.
      if (child && (child->who() != who || child->name() != name)) {
        take(*child);
        child.reset();
      }
      if (!child) child.emplace(std::string(who), std::string(name), last_week_from);
      // Must come before the round's problems are added, as add_problem is not told which round
      // they belong to.
      child->start_round(
          {rows.text(2), rows.text(3), rows.integer(4) != 0, optional_real(rows, 5), optional_real(rows, 6)});
    }
    // The single row of a round without problems: the round is counted, but there is no attempt to
    // add.
    if (rows.is_null(8)) continue;
    child->add_problem(rows.view(8), {rows.integer(9) != 0, static_cast<int>(rows.integer(10)),
                                      rows.integer(11) != 0, rows.integer(12) != 0, optional_real(rows, 13)});
  }
  // No later row announces the end of the last child, so it is handed over here; with no rows at
  // all there is none.
  if (child) take(*child);
}

// --- one child -----------------------------------------------------------------

constexpr Column kPeriodColumns[] = {
    {"期間", 16}, {"回数", 6}, {"タイムの中央値", 16}, {"1問の中央値", 14}, {"平均点", 10},
};

void write_set(const SetProgress& set, Output& out) {
  out.line("");
  out.line("  " + cut_to(encoding::shift_jis_from_utf8(caption_utf8(set.caption)), kCaptionColumns));
  const std::vector<Period> periods = set.periods();
  // Periods by day match set.days one for one, so fewer periods than days means that weeks were
  // formed, and the label must say that the day stands for a week.
  const bool by_week = !periods.empty() && periods.size() < set.days.size();
  out.line(headings_of("    ", kPeriodColumns));
  for (const Period& period : periods) {
    // The median of no values is nothing, so problem_seconds is tested before its median is
    // dereferenced. It is empty when no problem was answered, and in files of version 1, which
    // keep no seconds.
    out.line(row_of(
        "    ", kPeriodColumns,
        {day_shown(period.day) + (by_week ? "の週" : ""), std::to_string(period.rounds),
         seconds_shown(median(period.round_seconds)),
         period.problem_seconds.empty() ? "－" : number("%.1f", *median(period.problem_seconds)) + "秒",
         score_shown(mean_of(period))}));
  }
  // These point into set.facts and are used only while `set` is alive.
  const std::vector<const Fact*> missed = set.still_missed();
  if (missed.empty()) {
    out.line("  まだおぼえていない問題: なし");
    return;
  }
  out.line("  まだおぼえていない問題（さいきんまちがえた順）:");
  std::vector<std::string> facts;
  for (const Fact* fact : missed) facts.push_back(fact_sjis(fact->first));
  write_wrapped(out, facts);
}

void write_child(const ChildProgress& child, Output& out) {
  out.line("");
  out.line("名前: " + cut_to(label_of(child.who(), child.name()), kNameColumns));
  out.line("  記録 " + std::to_string(child.rounds()) + "回（うち途中でやめた回 " +
           std::to_string(child.unfinished()) + "回）　" + day_shown(child.first_day()) + " から " +
           day_shown(child.last_day()) + " まで");
  for (const SetProgress& set : child.sets()) write_set(set, out);
}

// --- the class -----------------------------------------------------------------
// Summed up inside SQLite from the rounds alone, and the last week's
// problems: a line a child costs no reading of every problem.

constexpr Column kClassColumns[] = {
    {"名前", 26}, {"回数", 6}, {"最後の日", 12}, {"平均点", 10}, {"最近7日のタイム", 18},
};

int write_class_lines(const Source& source, const std::string& last_week_from, Output& out) {
  const Selection& selection = source.selection;
  const std::string last_week = std::to_string(Selection::kOwnParameters);
  // The last week's limit stands in the FILTER and not in the WHERE, so a child who has not played
  // lately still gets a line, with a dash for the time. avg() passes over NULL scores, so
  // unfinished rounds do not pull the mean down.
  const std::string sql = "SELECT " + selection.child() +
                          ", count(*), substr(max(r.started), 1, 10), avg(r.score),"
                          " median(r.seconds) FILTER (WHERE r.finished AND r.started >= ?" +
                          last_week + ") FROM rounds r" + selection.where() + " GROUP BY " +
                          selection.child() + " ORDER BY " + selection.child();
  Statement children(source.db, sql.c_str());
  selection.bind(children);
  // The selection uses parameters 1 to 4, so this value has a number of its own and the two
  // bindings cannot overwrite each other.
  children.bind(Selection::kOwnParameters, last_week_from);
  int count = 0;
  while (children.step()) {
    ++count;
    out.line(row_of("  ", kClassColumns,
                    {label_of(children.view(0), children.view(1)), std::to_string(children.integer(2)),
                     day_shown(children.text(3)), score_shown(optional_real(children, 4)),
                     seconds_shown(optional_real(children, 5))}));
  }
  return count;
}

// The facts the most children missed in the last week (wrong at the first
// try, skipped or slow), as many children first, then in the bank's order.
void write_class_facts(const Source& source, const std::string& last_week_from, Output& out) {
  // The inner DISTINCT leaves one row for a fact and a child, so the outer count is of children,
  // not of misses: one child missing "7-5" three times and another once give 2. SQLite does not
  // reorder a CROSS JOIN, which keeps the rounds as the outer loop.
  const Selection& selection = source.selection;
  // Each fact once a child, the rounds first, through the index on their
  // start.
  const std::string sql = "SELECT problem, count(*) FROM (SELECT DISTINCT p.problem, " + selection.child() +
                          " FROM rounds r CROSS JOIN problems p ON p.round = r.id" +
                          selection.where("r.started >= ?" + std::to_string(Selection::kOwnParameters) +
                                          " AND missed(p.first_attempt_right, p.wrong_answers, p.skipped,"
                                          " p.answered, " +
                                          selection.problem_seconds() + ")") +
                          ") GROUP BY problem";
  Statement facts(source.db, sql.c_str());
  selection.bind(facts);
  facts.bind(Selection::kOwnParameters, last_week_from);
  std::vector<std::pair<std::string, std::int64_t>> ranked;
  while (facts.step()) ranked.emplace_back(facts.text(0), facts.integer(1));
  std::sort(ranked.begin(), ranked.end(), [](const auto& a, const auto& b) {
    // The query sets no order, so this alone decides it. GROUP BY has made each fact unique, and
    // fact_before settles equal counts: with 5 children each, "3+4" comes before "7-5".
    return a.second != b.second ? a.second > b.second : fact_before(a.first, b.first);
  });
  out.line("");
  if (ranked.empty()) {
    out.line("  最近7日にまちがえた子が多い問題: なし");
    return;
  }
  out.line("  最近7日にまちがえた子が多い問題（まちがえた子の数）:");
  std::vector<std::string> items;
  for (std::size_t i = 0; i < ranked.size() && i < kClassFactsShown; ++i)
    items.push_back(fact_sjis(ranked[i].first) + " " + std::to_string(ranked[i].second) + "人");
  write_wrapped(out, items);
}

// The children with rounds before --since and none from it on.
void write_not_played(const Source& source, Output& out) {
  const Selection& selection = source.selection;
  // The dates are left out of the WHERE because --since there would remove the very rounds looked
  // for. A bare day sorts before the same day with a time after it, so a round played on the
  // --since day itself counts as played.
  const std::string sql = "SELECT " + selection.child() + ", substr(max(r.started), 1, 10) FROM rounds r" +
                          selection.where_ever() + " GROUP BY " + selection.child() +
                          " HAVING max(r.started) < ?" + std::to_string(Selection::kOwnParameters) +
                          " ORDER BY " + selection.child();
  Statement absent(source.db, sql.c_str());
  selection.bind(absent);
  // The caller makes sure that --since is given before it is dereferenced here.
  absent.bind(Selection::kOwnParameters, *source.request.since);
  std::vector<std::string> children;
  while (absent.step()) {
    // At most 60 columns of name, a space, a ten-column date and 4 columns of text make 75; with
    // the indent of 4 that still fits a line of 80.
    children.push_back(cut_to(label_of(absent.view(0), absent.view(1)), kNameColumns) + " " +
                       day_shown(absent.text(2)) + "まで");
  }
  out.line("");
  const std::string since = day_shown(*source.request.since);
  if (children.empty()) {
    out.line("  " + since + " から練習していない子: なし");
    return;
  }
  out.line("  " + since + " から練習していない子（最後に練習した日）:");
  write_wrapped(out, children);
}

void write_class(const Source& source, const std::string& last_week_from, Output& out) {
  // The queries below use median() and missed(), so the functions must be on the connection before
  // those statements are prepared. One child's part needs neither, as its values are worked out in
  // ChildProgress.
  add_report_functions(source.db);
  out.line("");
  out.line("クラス");
  out.line(headings_of("  ", kClassColumns));
  const int children = write_class_lines(source, last_week_from, out);
  // The number of children is known only once their lines are written, so it follows the table.
  out.line("  （" + std::to_string(children) + "人。最近7日: " + day_shown(last_week_from) + " から）");
  write_class_facts(source, last_week_from, out);
  if (source.request.since) write_not_played(source, out);
}

std::string title(const ReportRequest& request) {
  std::string period;
  if (request.since) period += encoding::printable_ascii(*request.since) + " から";
  if (request.until)
    period += (period.empty() ? "" : " ") + encoding::printable_ascii(*request.until) + " まで";
  return "もきさるの記録" + (period.empty() ? "" : "（" + period + "）");
}

}  // namespace

bool write_text(const Source& source, Output& out) {
  // Two are enough to tell one child from a class.
  const std::vector<std::string> children = first_children(source, 2);
  // Nothing has been written yet, so the caller can put its own message in the report's place.
  if (children.empty()) return false;
  // The last day is itself one of the seven, so six are taken off: a last day on the 10th gives a
  // week from the 4th to the 10th.
  const std::string last_week_from = days_before(last_day(source), kLastWeekDays - 1);
  out.line(title(source.request));
  const auto write_each_child = [&] {
    for_each_child(source, last_week_from, [&](const ChildProgress& child) { write_child(child, out); });
  };
  if (children.size() == 1) {
    write_each_child();
    return true;
  }
  write_class(source, last_week_from, out);
  // --detail matters only for a class, as a single child's part is written in any case. This reads
  // the rounds again, within the transaction the caller began, so it agrees with the class table
  // above.
  if (source.request.detail) write_each_child();
  return true;
}

}  // namespace records
