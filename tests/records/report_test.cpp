// SPDX-License-Identifier: MIT
// The report on a file of a few weeks that the test writes: a child's
// rounds week by week and the facts not yet known, the class's overview,
// the CSV a spreadsheet takes, names that would disguise themselves, and
// what is said when there is nothing to show or the file cannot be read.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "records_file.h"
#include "records_fixture.h"
#include "text/encoding.h"

namespace records {
namespace {

using testing::lines_of;
using testing::PlayedRound;
using testing::report_on;
using testing::right;
using testing::skipped;
using testing::TempFolder;
using testing::untouched;
using testing::utf8;
using testing::write_records;
using testing::Written;
using testing::wrong_first;

const std::string kSubtractions = utf8(u8"７までのひきざん");
const std::string kMixed = utf8(u8"たしざんとひきざん");  // the drill window's caption
const std::string kAdditions = utf8(u8"５までのたしざん");

// Three weeks of たろう's (account taro): times falling from 24 s to 3 s;
// はなこ, who stopped after the first week; じろう, from a file of the first
// version (no account).
std::vector<PlayedRound> few_weeks() {
  const std::string taro = utf8(u8"たろう"), hanako = utf8(u8"はなこ");
  return {
      {"2026-11-30T16:00:00+09:00",
       "taro",
       taro,
       kSubtractions,
       24,
       70,
       {wrong_first("7-5"), right("6-4", 8), right("6-2")}},
      {"2026-12-01T16:00:00+09:00", "hana", hanako, kAdditions, 30, 50, {wrong_first("2+3"), right("1+1")}},
      {"2026-12-02T16:00:00+09:00", "taro", taro, kSubtractions, 20, 80, {wrong_first("7-5"), right("6-4")}},
      {"2026-12-07T16:00:00+09:00",
       "taro",
       taro,
       kSubtractions,
       12,
       80,
       {wrong_first("7-5"), right("6-2"), right("5-1")}},
      {"2026-12-08T16:00:00+09:00", "hana", hanako, kAdditions, 28, 60, {wrong_first("2+3"), right("1+1")}},
      {"2026-12-09T16:00:00+09:00",
       "taro",
       taro,
       kSubtractions,
       10,
       90,
       {right("7-5"), right("6-4"), right("5-1")}},
      {"2026-12-14T16:00:00+09:00",
       "taro",
       taro,
       kSubtractions,
       5,
       90,
       {right("7-5"), wrong_first("5-1"), skipped("3-1"), wrong_first("4-3")}},
      {"2026-12-15T10:00:00+09:00", std::nullopt, utf8(u8"じろう"), kAdditions, 9, 100, {right("2+2")}},
      {"2026-12-16T16:00:00+09:00",
       "taro",
       taro,
       kSubtractions,
       3,
       100,
       {right("6-4", 3), right("4-3"), right("7-3")}},
      // Given up: its problem left untouched counts for nothing.
      {"2026-12-16T16:05:00+09:00",
       "taro",
       taro,
       kSubtractions,
       std::nullopt,
       std::nullopt,
       {right("6-2"), untouched("3-1")}},
      {"2026-12-16T17:00:00+09:00", "taro", taro, kMixed, 30, 50, {wrong_first("3+4", 12), right("9-8", 7)}},
  };
}

class FewWeeks : public ::testing::Test {
 protected:
  FewWeeks() { write_records(path, few_weeks()); }

  // The text in code page 932, as the narrow literals here are.
  Written report(ReportRequest request) {
    request.path = path;
    request.charset = "CP932";
    return report_on(request);
  }

  TempFolder folder;
  const std::string path = folder.file("class.sqlite");
};

// The lines, each at most 80 columns (a byte a column in Shift-JIS).
std::vector<std::string> checked_lines(const Written& written) {
  const std::vector<std::string> lines = lines_of(written.out);
  for (const std::string& line : lines) EXPECT_LE(line.size(), 80u) << line;
  return lines;
}

const std::vector<std::string> kTaroHeader = {
    "もきさるの記録",
    "",
    "名前: たろう（taro）",
};

const std::vector<std::string> kTaroSubtractions = {
    "",
    "  ７までのひきざん",
    "    期間              回数  タイムの中央値   1問の中央値    平均点",
    // Over more than two weeks: by week, from its Monday.
    "    2026-11-30の週       2            22秒         8.0秒    75.0点",
    "    2026-12-07の週       2            11秒         2.0秒    85.0点",
    "    2026-12-14の週       3             4秒         2.0秒    95.0点",
    // 4-3 missed last on the 14th after 3-1; 7-5 is known again (right
    // and quick twice in its last three), 7-3 right once is no miss.
    "  まだおぼえていない問題（さいきんまちがえた順）:",
    "    ４－３　３－１",
};

const std::vector<std::string> kTaroMixed = {
    "",
    // Under the menu's caption, not the drill window's.
    "  １０までのこんごう",
    "    期間              回数  タイムの中央値   1問の中央値    平均点",
    "    2026-12-16           1            30秒         9.5秒    50.0点",
    // 9-8, right but slow (7 s), is not yet known either.
    "  まだおぼえていない問題（さいきんまちがえた順）:",
    "    ９－８　３＋４",
};

std::vector<std::string> joined(std::initializer_list<std::vector<std::string>> parts) {
  std::vector<std::string> all;
  for (const auto& part : parts) all.insert(all.end(), part.begin(), part.end());
  return all;
}

TEST_F(FewWeeks, OneChildsSetsWeekByWeekAndTheFactsNotYetKnown) {
  const Written written = report({.account = "taro"});
  EXPECT_EQ(written.status, 0);
  EXPECT_EQ(written.err, "");
  EXPECT_EQ(checked_lines(written),
            joined({kTaroHeader,
                    {"  記録 8回（うち途中でやめた回 1回）　2026-11-30 から 2026-12-16 まで"},
                    kTaroSubtractions,
                    kTaroMixed}));
}

TEST_F(FewWeeks, NarrowedByDaysAndByName) {
  const struct {
    const char* name;
    ReportRequest request;
    std::vector<std::string> lines;
  } cases[] = {
      {"a week: by day",
       {.account = "taro", .since = "2026-12-07", .until = "2026-12-09"},
       {"もきさるの記録（2026-12-07 から 2026-12-09 まで）", "", "名前: たろう（taro）",
        "  記録 2回（うち途中でやめた回 0回）　2026-12-07 から 2026-12-09 まで", "", "  ７までのひきざん",
        "    期間              回数  タイムの中央値   1問の中央値    平均点",
        "    2026-12-07           1            12秒         2.0秒    80.0点",
        "    2026-12-09           1            10秒         2.0秒    90.0点",
        // Within these days 7-5 was right and quick only once of twice.
        "  まだおぼえていない問題（さいきんまちがえた順）:", "    ７－５"}},
      {"the display name alone",
       {.pupil = utf8(u8"じろう")},
       {"もきさるの記録", "", "名前: じろう",
        "  記録 1回（うち途中でやめた回 0回）　2026-12-15 から 2026-12-15 まで", "", "  ５までのたしざん",
        "    期間              回数  タイムの中央値   1問の中央値    平均点",
        "    2026-12-15           1             9秒         2.0秒   100.0点",
        "  まだおぼえていない問題: なし"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(checked_lines(report(c.request)), c.lines);
  }
}

TEST_F(FewWeeks, TheClassALineAChildItsMissedFactsAndWhoHasNotPlayed) {
  const std::vector<std::string> overview = {
      "もきさるの記録（2026-12-10 から）",
      "",
      "クラス",
      "  名前                        回数    最後の日    平均点   最近7日のタイム",
      // The mean of the three finished rounds, the median of their times.
      "  たろう（taro）                 4  2026-12-16    80.0点               5秒",
      "  じろう                         1  2026-12-15   100.0点               9秒",
      "  （2人。最近7日: 2026-12-10 から）",
      "",
      "  最近7日にまちがえた子が多い問題（まちがえた子の数）:",
      // As many children each: in the bank's order.
      "    ３＋４ 1人　３－１ 1人　４－３ 1人　５－１ 1人　９－８ 1人",
      "",
      "  2026-12-10 から練習していない子（最後に練習した日）:",
      "    はなこ（hana） 2026-12-08まで",
  };
  const Written written = report({.since = "2026-12-10"});
  EXPECT_EQ(written.status, 0);
  EXPECT_EQ(checked_lines(written), overview);

  // With --detail, each child's own part follows.
  const std::vector<std::string> detail = checked_lines(report({.since = "2026-12-10", .detail = true}));
  ASSERT_GT(detail.size(), overview.size());
  EXPECT_TRUE(std::equal(overview.begin(), overview.end(), detail.begin()));
  std::vector<std::string> names;
  for (const std::string& line : detail) {
    if (line.starts_with("名前: ")) names.push_back(line);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"名前: たろう（taro）", "名前: じろう"}));
}

TEST_F(FewWeeks, EveryProblemAsCsvWithItsSecondsAndFactsNoSpreadsheetTakesForDates) {
  const Written written = report({.account = "taro", .until = "2026-12-02", .csv = true, .bom = true});
  EXPECT_EQ(written.status, 0);
  EXPECT_EQ(written.err, "");
  const std::string header =
      "\xEF\xBB\xBFround,started,account,pupil,problem_set,finished,seconds,score,position,problem,"
      "first_attempt_right,wrong_answers,skipped,answered,answer_seconds\r\n";
  const std::string first = utf8(u8"1,2026-11-30T16:00:00+09:00,taro,たろう,７までのひきざん,1,24,70,");
  const std::string third = utf8(u8"3,2026-12-02T16:00:00+09:00,taro,たろう,７までのひきざん,1,20,80,");
  EXPECT_EQ(written.out, header + first + utf8(u8"1,7−5,0,1,0,1,9\r\n") + first +
                             utf8(u8"2,6−4,1,0,0,1,8\r\n") + first + utf8(u8"3,6−2,1,0,0,1,2\r\n") + third +
                             utf8(u8"1,7−5,0,1,0,1,9\r\n") + third + utf8(u8"2,6−4,1,0,0,1,2\r\n"));
}

TEST_F(FewWeeks, TheCsvOfAGivenUpRoundAndOfTheMixedSet) {
  const std::vector<std::string> rows = lines_of(report({.since = "2026-12-16", .csv = true}).out);
  ASSERT_EQ(rows.size(), 8u);
  // No byte-order mark unless asked; an unfinished round has no time or
  // score, an unanswered problem no seconds.
  EXPECT_TRUE(rows[0].starts_with("round,started,")) << rows[0];
  EXPECT_EQ(rows[4],
            utf8(u8"10,2026-12-16T16:05:00+09:00,taro,たろう,７までのひきざん,0,,,1,6−2,1,0,0,1,2\r"));
  EXPECT_EQ(rows[5],
            utf8(u8"10,2026-12-16T16:05:00+09:00,taro,たろう,７までのひきざん,0,,,2,3−1,0,0,0,0,\r"));
  EXPECT_EQ(rows[6],
            utf8(u8"11,2026-12-16T17:00:00+09:00,taro,たろう,１０までのこんごう,1,30,50,1,3+4,0,1,0,1,12\r"));
}

TEST(ReportNames, ThatWouldDisguiseThemselvesOrDriveTheTerminalAreShownHarmless) {
  TempFolder folder;
  const std::string path = folder.file("records.sqlite");
  // U+202E turns the text after it around ("evil" would read "live"),
  // U+200B is a space of no width, U+2066 an isolate; an escape would set
  // the terminal's title, a C1 CSI clear it; a formula for a spreadsheet.
  const std::string disguised = utf8(u8"eve\u202Elive\u200B\u2066x");
  const std::string escapes =
      "\x1b]0;owned\x07"
      "eve\xc2\x9b"
      "2J\xff";
  const std::string formula = "=HYPERLINK(\"http://x\",\"a\")";
  write_records(path,
                {
                    {"2026-12-01T09:00:00+09:00", disguised, disguised, kAdditions, 9, 100, {right("1+1")}},
                    {"2026-12-01T10:00:00+09:00", escapes, escapes, kAdditions, 9, 100, {right("1+1")}},
                    {"2026-12-01T11:00:00+09:00", formula, formula, kAdditions, 9, 100, {right("1+1")}},
                });
  const std::vector<std::string> table = lines_of(report_on({.path = path, .charset = "CP932"}).out);
  ASSERT_GE(table.size(), 7u);
  EXPECT_EQ(table[4], "  ?]0;owned?eve?2J?              1  2026-12-01   100.0点               9秒");
  EXPECT_EQ(table[5], "  =HYPERLINK(\"http://x\",\"a\")     1  2026-12-01   100.0点               9秒");
  EXPECT_EQ(table[6], "  eve?live??x                    1  2026-12-01   100.0点               9秒");

  const std::vector<std::string> rows = lines_of(report_on({.path = path, .csv = true}).out);
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_TRUE(rows[1].starts_with("1,2026-12-01T09:00:00+09:00,eve?live??x,eve?live??x,")) << rows[1];
  EXPECT_TRUE(rows[2].starts_with("2,2026-12-01T10:00:00+09:00,?]0;owned?eve?2J?,?]0;owned?eve?2J?,"))
      << rows[2];
  // Led by an apostrophe, quoted for its commas and quotes.
  const std::string quoted = "\"'=HYPERLINK(\"\"http://x\"\",\"\"a\"\")\"";
  EXPECT_TRUE(rows[3].starts_with("3,2026-12-01T11:00:00+09:00," + quoted + "," + quoted + ",")) << rows[3];
}

TEST(ReportChildren, BrothersAndSistersOnOneLoginEachWithANameStayApart) {
  TempFolder folder;
  const std::string path = folder.file("records.sqlite");
  write_records(
      path, {
                {"2026-12-01T09:00:00+09:00", "family", utf8(u8"たろう"), kAdditions, 9, 100, {right("1+1")}},
                {"2026-12-01T10:00:00+09:00", "family", utf8(u8"はなこ"), kAdditions, 12, 90, {right("1+1")}},
            });
  const std::vector<std::string> table =
      lines_of(report_on({.path = path, .account = "family", .charset = "CP932"}).out);
  ASSERT_GE(table.size(), 6u);
  EXPECT_EQ(table[4], "  たろう（family）               1  2026-12-01   100.0点               9秒");
  EXPECT_EQ(table[5], "  はなこ（family）               1  2026-12-01    90.0点              12秒");
}

TEST(ReportCharsets, TheTextInTheLocalesCharsetAndNoOther) {
  TempFolder folder;
  const std::string path = folder.file("records.sqlite");
  write_records(path, {{"2026-12-01T09:00:00+09:00",
                        "taro",
                        utf8(u8"たろう"),
                        kSubtractions,
                        9,
                        100,
                        {wrong_first("7-5"), right("1+1")}}});
  // The locales' own tables read the full-width minus of "７－５" as
  // U+2212, where code page 932's has U+FF0D: the same character drawn.
  std::string expected = report_on({.path = path}).out;
  const std::string fullwidth_minus = utf8(u8"\uFF0D");
  ASSERT_NE(expected.find(fullwidth_minus), std::string::npos);
  expected.replace(expected.find(fullwidth_minus), fullwidth_minus.size(), utf8(u8"\u2212"));
  for (const char* charset : {"SHIFT_JIS", "EUC-JP"}) {
    SCOPED_TRACE(charset);
    const Written written = report_on({.path = path, .charset = charset});
    EXPECT_EQ(written.status, 0);
    EXPECT_EQ(encoding::converted(written.out, charset, "UTF-8"), expected);
  }
  const Written refused = report_on({.path = path, .charset = "ISO-8859-1"});
  EXPECT_EQ(refused.status, 2);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err,
            utf8(u8"mokisaru: この文字コードでは書けません / unsupported charset: ISO-8859-1\n"));
}

TEST(ReportOn, NothingChosenIsSaidOnTheOutputOrWithCsvOnTheErrorStream) {
  TempFolder folder;
  const std::string path = folder.file("records.sqlite");
  write_records(path, {{"2026-12-01T09:00:00+09:00", "taro", "taro", kAdditions, 9, 100, {right("1+1")}}});
  const std::string line = utf8(u8"該当する記録はありません / no records match: ") + path + "\n";
  const Written table = report_on({.path = path, .pupil = "jiro"});
  EXPECT_EQ(table.status, 0);
  EXPECT_EQ(table.out, line);
  EXPECT_EQ(table.err, "");
  const Written csv = report_on({.path = path, .since = "2027-01-01", .csv = true});
  EXPECT_EQ(csv.status, 0);
  EXPECT_EQ(csv.out, "");
  EXPECT_EQ(csv.err, line);
  const Written bad_day = report_on({.path = path, .until = "2027-1-1"});
  EXPECT_EQ(bad_day.status, 2);
}

}  // namespace
}  // namespace records
