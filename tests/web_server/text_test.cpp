// SPDX-License-Identifier: MIT
// What the server reads itself (the roster, its configuration, cookies,
// query strings and forms, the records' CSV) and what it writes into pages.

#include "web/server/text.h"

#include <gtest/gtest.h>

#include "web/server/options.h"

namespace {

using web::parse_roster;

TEST(Roster, NamesAsTheyShouldAppearCommentsAndBlankLinesSkipped) {
  const web::Roster roster = parse_roster(
      "\xEF\xBB\xBF# 1ねん 1くみ\r\n"
      "たろう\r\n"
      "\r\n"
      "  はなこ　ちゃん \t\n"
      "   # indented comment\n"
      "Ken #2\n"
      "ゆうと");
  EXPECT_EQ(roster.error, "");
  EXPECT_EQ(roster.names, (std::vector<std::string>{"たろう", "はなこ　ちゃん", "Ken #2", "ゆうと"}));
}

TEST(Roster, RefusesTheWholeFileNamingTheLine) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"たろう\nはなこ\nたろう\n", "line 3: the name comes twice"},
      {"たろう\n  たろう  \n", "line 2: the name comes twice"},
      {"a\x1b[2Jb\n", "line 1: a control character"},
      {"a\x7f\n", "line 1: a control character"},
      {"a\xC2\x9B"
       "31m\n",
       "line 1: a control character"},  // C1 CSI
      {"x\n\xE2\x80\xAE"
       "evil\n",
       "line 2: a control character"},  // right-to-left override
      {"a\xE2\x80\x8B"
       "b\n",
       "line 1: a control character"},  // zero-width space
      {"\xFF\xFE\n", "line 1: not UTF-8"},
      {"\xC0\xAF\n", "line 1: not UTF-8"},      // overlong '/'
      {"\xED\xA0\x80\n", "line 1: not UTF-8"},  // a surrogate
      {"\xE3\x81\n", "line 1: not UTF-8"},      // cut short
      {"あいうえおかきくけこさしすせそたちつてとなにぬねの\n", "line 1: longer than 24 characters"},
      {"", "no names"},
      {"# only a comment\n\n", "no names"},
  };
  for (const auto& c : cases) {
    const web::Roster roster = parse_roster(c.text);
    EXPECT_EQ(roster.error, c.error) << c.text;
    EXPECT_TRUE(roster.names.empty()) << c.text;
  }
  EXPECT_EQ(parse_roster("あいうえおかきくけこさしすせそたちつてとなにぬ").names.size(), 1u)
      << "24 is allowed";
}

// The loop's <= makes one name more than the limit, so the error falls on line kMaxRosterNames +
// 1. The number in each name keeps them distinct, or the error for a repeated name would come
// first.
TEST(Roster, HasABoundedNumberOfNames) {
  std::string text;
  for (std::size_t i = 0; i <= web::kMaxRosterNames; ++i) text += "child " + std::to_string(i) + "\n";
  EXPECT_EQ(parse_roster(text).error, "line " + std::to_string(web::kMaxRosterNames + 1) + ": more than " +
                                          std::to_string(web::kMaxRosterNames) + " names");
}

// A line is split at its first '=', so "teacher-secret=a=b" gives "a=b"; spaces are trimmed around
// the value but kept within it. An empty value counts as not set, and an unknown key is an error
// even when both settings are there.
TEST(Secrets, BothComeFromTheFileAndNothingElseIsTaken) {
  const web::Secrets good = web::parse_secrets("# class\n class-code = sakura 12 \nteacher-secret=a=b\n\n");
  EXPECT_EQ(good.error, "");
  EXPECT_EQ(good.class_code, "sakura 12");
  EXPECT_EQ(good.teacher_secret, "a=b");
  EXPECT_EQ(web::parse_secrets("class-code = x\n").error, "class-code and teacher-secret must both be set");
  EXPECT_EQ(web::parse_secrets("class-code = x\nteacher-secret =\n").error,
            "class-code and teacher-secret must both be set");
  EXPECT_EQ(web::parse_secrets("class-code = x\nteacher-secret = y\nclasscode = z\n").error,
            "unknown setting 'classcode'");
}

// The name has to match in full, with neither a prefix nor a suffix, and the first of two equal
// names wins. An empty value is still a value, while a name without '=' is no cookie at all.
TEST(Cookies, TheNamedOneExactly) {
  const struct {
    const char* header;
    std::optional<std::string_view> value;
  } cases[] = {
      {"mokisaru_class=abc", "abc"},
      {"a=1; mokisaru_class=abc; b=2", "abc"},
      {"a=1;mokisaru_class=abc", "abc"},
      {"mokisaru_class=first; mokisaru_class=second", "first"},
      {"xmokisaru_class=abc", std::nullopt},
      {"mokisaru_class_x=abc", std::nullopt},
      {"mokisaru_class", std::nullopt},
      {"mokisaru_class=", ""},
      {"", std::nullopt},
      {";;;", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(web::cookie_value(c.header, "mokisaru_class"), c.value) << c.header;
}

// A '+' decodes to a space and %2B to a plus, so %E3%81%82%2B is "あ+". Unlike a cookie, a field
// without '=' is present and empty. A cut or non-hexadecimal escape makes the value nullopt, not a
// partly decoded text.
TEST(Forms, FieldsDecodedAsBrowsersEncodeThem) {
  const struct {
    const char* fields;
    std::optional<std::string> value;
  } cases[] = {
      {"code=sakura+12", "sakura 12"},
      {"x=1&code=%E3%81%82%2B", "あ+"},
      {"codex=1&code=2", "2"},
      {"code", ""},
      {"code=", ""},
      {"code=%4", std::nullopt},
      {"code=%zz", std::nullopt},
      {"code=%", std::nullopt},
      {"other=1", std::nullopt},
      {"", std::nullopt},
  };
  for (const auto& c : cases) EXPECT_EQ(web::form_value(c.fields, "code"), c.value) << c.fields;
}

// With three children the indexes are 0 to 2, each with a single accepted spelling: signs, spaces,
// leading zeros and trailing letters are refused. The last number is too big for 64 bits and must
// be refused, not wrapped round to some valid index.
TEST(ChildIndex, OnlyTheRostersOwnSpelling) {
  EXPECT_EQ(web::child_index("0", 3), 0u);
  EXPECT_EQ(web::child_index("2", 3), 2u);
  for (const char* wrong : {"3", "01", "-1", "+1", " 1", "1 ", "1a", "", "0x1", "99999999999999999999"})
    EXPECT_EQ(web::child_index(wrong, 3), std::nullopt) << wrong;
}

TEST(Html, MarkupEscapedControlsAndBrokenBytesLeftOut) {
  EXPECT_EQ(web::html_escape("<a href=\"x\">'&'</a>"),
            "&lt;a href=&quot;x&quot;&gt;&#39;&amp;&#39;&lt;/a&gt;");
  // Only the escape byte goes, so "[31m" is left as harmless-looking plain text. CR, BEL, the C1
  // control U+009B (C2 9B) and the stray FF go too, while LF and tab stay.
  EXPECT_EQ(web::html_escape("ゆう\x1b[31mと\r\n\t\x07\xC2\x9B\xFF"), "ゆう[31mと\n\t");
}

// The cases differ in the last byte only, or in length either way, so a comparison that stops
// early or accepts a prefix would fail here.
TEST(Secrets, SameSecretComparesEveryByte) {
  EXPECT_TRUE(web::same_secret("sakura", "sakura"));
  EXPECT_FALSE(web::same_secret("sakura", "sakurb"));
  EXPECT_FALSE(web::same_secret("sakura", "sakura1"));
  EXPECT_FALSE(web::same_secret("sakura", "sakur"));
  EXPECT_FALSE(web::same_secret("", "a"));
}

// The messages are compared as exact text, so the order of the keys counts too; the arguments are
// the resume value, then columns, then rows.
TEST(Messages, TheServersOwn) {
  EXPECT_EQ(web::hello_message("0f", 80, 25), R"({"type":"hello","resume":"0f","cols":80,"rows":25})");
  EXPECT_EQ(web::ended_message(), R"({"type":"ended"})");
}

// たろう has two rows for round 1 and one for round 3, which makes 2 rounds, not 3. Quoted fields may
// hold a comma, a doubled quote or a line break, and none of these may split a row. The row with
// too few fields is passed over, and pupils come in the order they first appear.
TEST(RecordsCsv, RoundsCountedOncePerPupil) {
  const std::string csv =
      "round,started,pupil,problem_set,finished,seconds\r\n"
      "1,2026-12-21,たろう,a,1,4\r\n"
      "1,2026-12-21,たろう,a,1,4\r\n"
      "2,2026-12-21,\"はな,こ\",a,1,4\r\n"
      "3,2026-12-21,たろう,\"x\"\"y\",0,\r\n"
      "4,2026-12-21,\"line\r\nbreak\",a,1,4\r\n"
      "short,row\r\n";
  const auto counts = web::rounds_per_pupil(csv);
  ASSERT_EQ(counts.size(), 3u);
  EXPECT_EQ(counts[0].pupil, "たろう");
  EXPECT_EQ(counts[0].rounds, 2u);
  EXPECT_EQ(counts[1].pupil, "はな,こ");
  EXPECT_EQ(counts[1].rounds, 1u);
  EXPECT_EQ(counts[2].pupil, "line\r\nbreak");
  EXPECT_TRUE(web::rounds_per_pupil("").empty());
  // Columns are found by the names in the header, so a file without the expected ones yields no
  // counts.
  EXPECT_TRUE(web::rounds_per_pupil("no,such,columns\r\n1,2,3\r\n").empty());
}

}  // namespace
