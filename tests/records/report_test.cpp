// SPDX-License-Identifier: MIT
// The report on a fixture file of a few pupils: the table a parent reads,
// the CSV a spreadsheet takes, and what is said when there is nothing to
// show or the file cannot be read.

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

#include "records/report.h"
#include "records/schema.h"
#include "records/store.h"
#include "records_fixture.h"

namespace records {
namespace {

using testing::rows;
using testing::TempFolder;
using testing::utf8;

// problem, right first time, wrong answers, skipped, answered
Problem right(const char* text) { return {text, true, 0, false, true}; }
Problem wrong_first(const char* text, int wrong = 1) { return {text, false, wrong, false, true}; }
Problem skipped(const char* text) { return {text, false, 0, true, false}; }
Problem left_open(const char* text, int wrong = 0) { return {text, false, wrong, false, false}; }

Round round(const char* started, std::string pupil, const char8_t* set, std::vector<Problem> problems,
            std::optional<std::pair<int, int>> results) {
  return {started,
          std::move(pupil),
          utf8(set),
          results.has_value(),
          results ? results->first : 0,
          results ? results->second : 0,
          std::move(problems)};
}

const std::string kTaro = utf8(u8"たろう");
// A name that would drive the terminal (a title, a C1 control sequence
// introducer) and one that a spreadsheet would take for a formula.
const std::string kEscapes =
    "\x1b]0;owned\x07"
    "eve\xc2\x9b"
    "2J\xff";
const std::string kFormula = "=HYPERLINK(\"http://x\",\"a\")";

std::vector<Round> fixture_rounds() {
  const char8_t kSubtractions[] = u8"７までのひきざん";
  return {
      round("2026-12-01T09:00:00+09:00", kTaro, kSubtractions,
            {wrong_first("7-5", 2), right("6-2"), wrong_first("6-4"), right("3-1")}, std::pair{40, 80}),
      round("2026-12-02T09:00:00+09:00", kTaro, kSubtractions,
            {right("6-4"), wrong_first("7-5"), right("6-2"), right("5-1")}, std::pair{35, 90}),
      round("2026-12-03T10:00:00+09:00", kTaro, u8"５までのたしざん",
            {skipped("2+3"), left_open("1+4", 1), left_open("3+1")}, std::nullopt),
      round("2026-12-02T11:00:00+09:00", kEscapes, u8"５までのたしざん", {right("1+1"), wrong_first("2+2")},
            std::pair{12, 90}),
      round("2026-12-03T11:00:00+09:00", kFormula, u8"たしざんとひきざん", {right("9-8")}, std::pair{8, 100}),
  };
}

class Report : public ::testing::Test {
 protected:
  Report() {
    SqliteStore store(path, false);
    EXPECT_EQ(store.add(fixture_rounds(), 1.0).outcome, SaveResult::Outcome::Saved);
  }

  records::Report report(ReportRequest request) {
    request.path = path;
    return make_report(request);
  }

  TempFolder folder;
  const std::string path = folder.file("class.sqlite");
};

TEST_F(Report, ATablePerPupilInNameOrderItsControlBytesShownHarmless) {
  const records::Report made = report({});
  EXPECT_EQ(made.status, 0);
  EXPECT_EQ(made.message, "");
  EXPECT_EQ(made.table, (std::vector<std::string>{
                            "もきさるの記録",
                            "",
                            "名前: ?]0;owned?eve?2J?",
                            "  記録 1回（うち途中でやめた回 0回）　最後の回 2026-12-02",
                            "  問題の種類            回数  うち途中  最高タイム    平均点",
                            "  ５までのたしざん         1         0        12秒    90.0点",
                            "  最初の答えでまちがえることが多い問題:",
                            "    2+2: 1回中1回",
                            "",
                            "名前: =HYPERLINK(\"http://x\",\"a\")",
                            "  記録 1回（うち途中でやめた回 0回）　最後の回 2026-12-03",
                            "  問題の種類            回数  うち途中  最高タイム    平均点",
                            "  たしざんとひきざん       1         0         8秒   100.0点",
                            "  最初の答えでまちがえた問題: なし",
                            "",
                            "名前: たろう",
                            "  記録 3回（うち途中でやめた回 1回）　最後の回 2026-12-03",
                            "  問題の種類            回数  うち途中  最高タイム    平均点",
                            "  ７までのひきざん         2         0        35秒    85.0点",
                            "  ５までのたしざん         1         1          －        －",
                            "  最初の答えでまちがえることが多い問題:",
                            // Most often first, then by the share missed; the problem
                            // left untouched when the round was given up (3+1) does not count.
                            "    7-5: 2回中2回　1+4: 1回中1回　2+3: 1回中1回　6-4: 2回中1回",
                        }));
  for (const std::string& line : made.table) EXPECT_LE(line.size(), 80u) << "columns, a byte each: " << line;
}

TEST_F(Report, NarrowedToAPupilAndTheRoundsFromADayOn) {
  EXPECT_EQ(report({.pupil = kTaro, .since = "2026-12-02"}).table,
            (std::vector<std::string>{
                "もきさるの記録（2026-12-02 から）",
                "",
                "名前: たろう",
                "  記録 2回（うち途中でやめた回 1回）　最後の回 2026-12-03",
                "  問題の種類            回数  うち途中  最高タイム    平均点",
                "  ７までのひきざん         1         0        35秒    90.0点",
                "  ５までのたしざん         1         1          －        －",
                "  最初の答えでまちがえることが多い問題:",
                "    1+4: 1回中1回　2+3: 1回中1回　7-5: 1回中1回",
            }));
}

TEST_F(Report, EveryRoundAndProblemAsCsv) {
  const records::Report made = report({.csv = true});
  EXPECT_EQ(made.status, 0);
  EXPECT_TRUE(made.table.empty());
  const std::string taro_1 = utf8(u8"1,2026-12-01T09:00:00+09:00,たろう,７までのひきざん,1,40,80,");
  const std::string taro_2 = utf8(u8"2,2026-12-02T09:00:00+09:00,たろう,７までのひきざん,1,35,90,");
  const std::string taro_3 = utf8(u8"3,2026-12-03T10:00:00+09:00,たろう,５までのたしざん,0,,,");
  // Controls and the bytes of no character as '?'; a formula led by an
  // apostrophe, quoted for its commas and quotes.
  const std::string eve = utf8(u8"4,2026-12-02T11:00:00+09:00,?]0;owned?eve?2J?,５までのたしざん,1,12,90,");
  const std::string formula = utf8(
      u8"5,2026-12-03T11:00:00+09:00,\"'=HYPERLINK(\"\"http://"
      u8"x\"\",\"\"a\"\")\",たしざんとひきざん,1,8,100,");
  EXPECT_EQ(made.csv,
            "round,started,pupil,problem_set,finished,seconds,score,position,problem,first_attempt_right,"
            "wrong_answers,skipped,answered\r\n" +
                taro_1 + "1,7-5,0,2,0,1\r\n" + taro_1 + "2,6-2,1,0,0,1\r\n" + taro_1 + "3,6-4,0,1,0,1\r\n" +
                taro_1 + "4,3-1,1,0,0,1\r\n" + taro_2 + "1,6-4,1,0,0,1\r\n" + taro_2 + "2,7-5,0,1,0,1\r\n" +
                taro_2 + "3,6-2,1,0,0,1\r\n" + taro_2 + "4,5-1,1,0,0,1\r\n" + eve + "1,1+1,1,0,0,1\r\n" +
                eve + "2,2+2,0,1,0,1\r\n" + taro_3 + "1,2+3,0,0,1,0\r\n" + taro_3 + "2,1+4,0,1,0,0\r\n" +
                taro_3 + "3,3+1,0,0,0,0\r\n" + formula + "1,9-8,1,0,0,1\r\n");
}

TEST_F(Report, NothingChosenIsSaidOnTheOutputOrWithCsvOnTheErrorStream) {
  const std::string line = "該当する記録はありません / no records match: " + path;
  const records::Report table = report({.pupil = utf8(u8"じろう")});
  EXPECT_EQ(table.status, 0);
  EXPECT_EQ(table.table, std::vector<std::string>{line});
  const records::Report csv = report({.since = "2027-01-01", .csv = true});
  EXPECT_EQ(csv.status, 0);
  EXPECT_EQ(csv.csv, "");
  EXPECT_EQ(csv.message, line);
}

void write_file(const std::string& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// An SQLite file of someone else's, or a records file of a later version.
void make_database(const std::string& path, const std::string& sql) {
  sqlite3* db = nullptr;
  sqlite3_open(path.c_str(), &db);
  sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
  sqlite3_close(db);
}

TEST(ReportOn, AMissingOrEmptyFileHasNoRecordsYet) {
  TempFolder folder;
  const std::string empty = folder.file("empty.sqlite");
  write_file(empty, "");
  for (const std::string& path : {folder.file("missing.sqlite"), empty}) {
    const records::Report made = make_report({.path = path});
    EXPECT_EQ(made.status, 0);
    EXPECT_EQ(made.table, std::vector<std::string>{"記録はまだありません / no records yet: " + path});
  }
  EXPECT_FALSE(std::filesystem::exists(folder.file("missing.sqlite"))) << "a report makes no file";
  EXPECT_EQ(file_bytes(empty), "");
}

TEST(ReportOn, AFileThatCannotBeReadFailsWithTheReasonAndIsLeftAsItWas) {
  const struct {
    const char* name;
    void (*make)(const std::string& path);
    const char* reason;
  } cases[] = {
      {"text", [](const std::string& path) { write_file(path, std::string(4096, 'x')); },
       "（データベースではありません） / cannot read the records: file is not a database: "},
      {"another program's database",
       [](const std::string& path) { make_database(path, "CREATE TABLE notes (text TEXT);"); },
       "（もきさるの記録ファイルではありません） / cannot read the records: not a mokisaru records file: "},
      {"a newer mokisaru's file",
       [](const std::string& path) {
         make_database(path, "PRAGMA application_id = " + std::to_string(kApplicationId) +
                                 "; PRAGMA user_version = 99; CREATE TABLE rounds (x);");
       },
       "（新しい版のもきさるの記録です） / cannot read the records: written by a newer mokisaru: "},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempFolder folder;
    const std::string path = folder.file("records.sqlite");
    c.make(path);
    const std::string before = file_bytes(path);
    const records::Report made = make_report({.path = path});
    EXPECT_EQ(made.status, 1);
    EXPECT_TRUE(made.table.empty());
    EXPECT_EQ(made.message, "mokisaru: 記録を読めませんでした" + std::string(c.reason) + path);
    EXPECT_EQ(file_bytes(path), before);
  }
}

}  // namespace
}  // namespace records
