// SPDX-License-Identifier: MIT
#include <fcntl.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "drill_session.h"
#include "screens/siyouhou.h"
#include "text/sjis.h"
#include "toolkit/text_layout.h"

namespace drill {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;  // fixtures hold NUL bytes

// Compared with the whole text of the box, so the message must stand there alone, without a CR
// after it.
constexpr char kNotFound[] = "ファイルが見つかりません";

// The how-to-use window, centred: at (2, 3); the text of its box starts at
// (5, 8), 63 columns by 12 rows; the button's middle is at (20, 36).
constexpr int kTextTop = 5, kTextLeft = 8, kTextColumns = 63, kTextRows = 12;
constexpr int kButtonRow = 20, kButtonCol = 36;

// Each test runs in a fresh directory of its own, as the program would be
// started in one: the help file is read from there.
class HelpWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's in place, so it needs a writable buffer and not
    // a literal.
    std::string pattern = (fs::temp_directory_path() / "mokisaru-help-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir = pattern;
    // Kept before the change of directory: TearDown goes back there, and the shipped help file is
    // looked up relative to it.
    started_in = fs::current_path();
    fs::current_path(dir);
  }
  void TearDown() override {
    fs::current_path(started_in);
    // Some tests leave no help file behind and one leaves it without permissions, so errors while
    // restoring and deleting are dropped instead of failing the test.
    std::error_code ignored;
    fs::permissions(dir / kHelpFileName, fs::perms::owner_all, ignored);
    fs::remove_all(dir, ignored);
  }

  // Opening the stream empties an existing file, so each case replaces the one before. The
  // temporary stream is closed at the end of the statement, which puts the bytes in the file
  // before anything reads it.
  static void write(const fs::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
  }
  void write_help_file(const std::string& bytes) { write(dir / kHelpFileName, bytes); }

  // Unlike About's modal display, `show_how_to_use` returns while its window is still up; the
  // tests then look at the window and end it with `close()`.
  void open() {
    show_how_to_use(drill.program);
    drill.run();
  }
  void close() { drill.click(kButtonRow, kButtonCol); }

  tk::Window& siyouhou() { return drill.app.window("Siyouhou"); }
  tk::Window& rekto() { return drill.app.window("Rekto"); }
  const std::string& box_text() { return siyouhou().text_box("text1").text(); }
  // Row `r` counts from 0 at the top of the box, whatever the text has scrolled to. The result is
  // the full 63 columns, blanks included, so expected texts go through `padded` first.
  std::string box_row(int r) {
    return drill.app.screen().row_text(kTextTop + r).substr(kTextLeft, kTextColumns);
  }

  // The window says the file is not found, and closes as usual.
  void expect_reported_as_not_found() {
    // No value means the file could not be read; an empty file gives an empty string instead, and
    // the box then stays empty without the message.
    EXPECT_EQ(read_help_text(kHelpFileName), std::nullopt);
    open();
    EXPECT_TRUE(siyouhou().visible());
    EXPECT_EQ(box_text(), kNotFound);
    close();
    expect_back_at_the_main_window();
  }

  // The main window shown alone again, as before the how-to-use window.
  void expect_back_at_the_main_window() {
    EXPECT_FALSE(siyouhou().visible());
    EXPECT_TRUE(rekto().visible());
    EXPECT_EQ(drill.app.active_window(), &rekto());
    EXPECT_FALSE(drill.app.ended());
  }

  fs::path dir, started_in;
  testing::DrillSession drill;
};

// Columns are counted in bytes, so "あいう" takes six of them. A text longer than `columns` would be
// cut, not refused.
std::string padded(std::string text, int columns) {
  text.resize(static_cast<std::size_t>(columns), ' ');
  return text;
}

struct FileCase {
  const char* what;
  std::string bytes;
  std::string text;  // what the box holds
};

TEST_F(HelpWindowTest, EachLineOfTheFileBecomesOneLineOfTheBox) {
  // Only CR, with an LF straight after it if there is one, ends a line, and each line is kept with
  // a single CR. A last line without one is given it, so "one\ntwo\n" becomes "one\ntwo\n\r". NULs
  // go before line ends are looked for: CR NUL LF still counts as CR LF.
  const std::vector<FileCase> cases = {
      {"empty file", "", ""},
      {"CR ends a line", "one\rtwo\r", "one\rtwo\r"},
      {"CR LF ends a line", "one\r\ntwo\r\n", "one\rtwo\r"},
      {"empty lines", "\r\n\r\n", "\r\r"},
      {"a lone LF stays in its line", "one\ntwo\n", "one\ntwo\n\r"},
      {"LF before CR stays too", "one\n\r\ntwo\r\n", "one\n\rtwo\r"},
      {"a last line without a line end", "one\r\ntwo", "one\rtwo\r"},
      {"NUL bytes are dropped, also inside CR LF", "o\0ne\r\0\ntwo\0"s, "one\rtwo\r"},
      {"a file of NUL bytes is empty", "\0\0\0"s, ""},
      {"Ctrl-Z ends the file", "one\r\n\x1Atwo\r\n", "one\r"},
      {"Ctrl-Z ends the last line too", "one\r\ntw\x1Ao\r\n", "one\rtw\r"},
      {"double-byte text", "いち\r\nに\r\n", "いち\rに\r"},
      {"control bytes are text", "\x1B[2J\x07\x7F\tx\x1B\r\n", "\x1B[2J\x07\x7F\tx\x1B\r"},
      {"invalid Shift-JIS is text", "\x81 \xFD\xFF\xA0\x82\r\n", "\x81 \xFD\xFF\xA0\x82\r"},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.what);
    write_help_file(c.bytes);
    EXPECT_EQ(read_help_text(kHelpFileName), c.text);
  }
}

TEST_F(HelpWindowTest, TextBeyondTheLimitIsCutAtTheLastWholeCharacter) {
  struct LimitCase {
    const char* what;
    std::string bytes;
    // Counts bytes of the resulting text, not of the file: "abc\r\n" is five bytes but fits a
    // limit of 4 as "abc\r". With a limit of 3, "abあ" has room for only half of its last
    // character, which is dropped whole.
    std::size_t limit;
    std::string text;
  };
  const std::vector<LimitCase> cases = {
      {"fits exactly", "abc\r\n", 4, "abc\r"},
      {"the line end is what is cut", "abcd\r\n", 4, "abcd"},
      {"a double-byte character across the limit", "abあ\r\n", 3, "ab"},
      {"a double-byte character up to the limit", "abあ\r\n", 4, "abあ"},
      {"lines after the limit are not read", "a\r\nb\r\nc\r\n", 3, "a\rb"},
  };
  for (const LimitCase& c : cases) {
    SCOPED_TRACE(c.what);
    write_help_file(c.bytes);
    EXPECT_EQ(read_help_text(kHelpFileName, c.limit), c.text);
  }
}

TEST_F(HelpWindowTest, AFileLargerThanTheBoxFillsItAndTheWindowWorksOn) {
  // One byte of room is left and "あ" needs two, so the text stops one byte short of the maximum.
  // The b's after it must not fill that byte: reading ends at the cut.
  const std::string first(tk::TextBox::kMaxBytes - 1, 'a');
  write_help_file(first + "あ" + std::string(10000, 'b') + "\r\n");
  open();
  EXPECT_EQ(box_text(), first);
  close();
  expect_back_at_the_main_window();
}

// (<chrono> holds a literal that code page 932 cannot encode.)
double monotonic_seconds() {
  timespec now{};
  // The monotonic clock does not follow changes of the system time, so the difference of two
  // readings is a true duration.
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// A file of holes, as `truncate -s 100G` makes, reads as NUL bytes: they count
// towards the most that is read, so the window opens at once, with the text
// of the file's first mebibyte.
TEST_F(HelpWindowTest, AHugeFileOfHolesIsReadNoFurtherThanItsFirstMebibyte) {
  // 100 GiB. The shift is done in `std::uintmax_t` because the result does not fit an int.
  constexpr std::uintmax_t kFileBytes = std::uintmax_t{100} << 30;
  const fs::path file = dir / kHelpFileName;
  struct Piece {
    std::uintmax_t at;
    std::string bytes;
  };
  const auto make_file = [&](const std::vector<Piece>& pieces) {
    // Emptying the file first removes the previous case's pieces; growing it then leaves holes
    // that read as zeros.
    write(file, "");
    fs::resize_file(file, kFileBytes);
    // Opened for reading as well as writing, because a stream opened for output alone would cut
    // the file back to nothing and lose the holes.
    std::fstream out(file, std::ios::binary | std::ios::in | std::ios::out);
    for (const Piece& piece : pieces) {
      out.seekp(static_cast<std::streamoff>(piece.at));
      out << piece.bytes;
    }
  };
  struct HoleCase {
    const char* what;
    std::vector<Piece> pieces;
    std::string text;
  };
  // "last" fills the final four bytes that may be read and "past" starts on the next one, so
  // reading a single byte too many would show a "p". The NULs between the pieces are dropped,
  // which puts "last" directly after "first" and its CR.
  const std::vector<HoleCase> cases = {
      {"nothing but holes", {}, ""},
      {"text at the start and at the end of the first mebibyte, and past it",
       {{0, "first\r\n"},
        {kHelpFileReadBytes - 4, "last"},
        {kHelpFileReadBytes, "past"},
        {kFileBytes - 3, "end"}},
       "first\rlast\r"},
  };
  for (const HoleCase& c : cases) {
    SCOPED_TRACE(c.what);
    make_file(c.pieces);
    const double started = monotonic_seconds();
    open();
    EXPECT_LT(monotonic_seconds() - started, 1.0) << "seconds to open the window";
    EXPECT_EQ(box_text(), c.text);
    close();
  }
}

TEST_F(HelpWindowTest, AFileThatCannotBeReadIsReportedInTheBox) {
  struct Unreadable {
    const char* what;
    void (*make)(const fs::path&);
  };
  // The two cases fail at different points: a missing file cannot be opened, while on Linux a
  // directory can be opened for reading and fails only when it is read.
  const std::vector<Unreadable> cases = {
      {"missing", [](const fs::path&) {}},
      {"a directory", [](const fs::path& p) { fs::create_directory(p); }},
  };
  for (const Unreadable& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path file = dir / kHelpFileName;
    c.make(file);
    expect_reported_as_not_found();
    fs::remove_all(file);
  }
}

// Root reads any file whatever its permissions: the case is then played as
// nobody, let into the test's directory, so that only the file's own
// permissions stand in the way.
class AsNobody {
 public:
  // For an ordinary user this does nothing and `failed()` stays false. For root, the directory
  // must be opened to others first, since mkdtemp makes it accessible to its owner only.
  explicit AsNobody(const fs::path& dir) {
    if (::geteuid() != 0) return;
    fs::permissions(dir, fs::perms::others_exec, fs::perm_options::add);
    // Only the effective user changes; the real one stays root, which is what lets the destructor
    // switch back.
    switched_ = ::seteuid(kNobody) == 0;
    failed_ = !switched_;
  }
  // Runs when the test's body is left, also by a failed assertion or a skip, and so before
  // TearDown, which needs root's rights again to clean up.
  ~AsNobody() {
    if (switched_) {
      EXPECT_EQ(::seteuid(0), 0);
    }
  }
  // Lets the test stop when the switch did not work; going on as root would read the file and
  // prove nothing.
  bool failed() const { return failed_; }

 private:
  static constexpr uid_t kNobody = 65534;
  bool switched_ = false;
  bool failed_ = false;
};

TEST_F(HelpWindowTest, AFileItMayNotReadIsReportedInTheBox) {
  write_help_file("secret\r\n");
  // The file is written and closed off before the switch, as nobody may not create files in this
  // directory.
  fs::permissions(dir / kHelpFileName, fs::perms::none);
  AsNobody nobody(dir);
  ASSERT_FALSE(nobody.failed()) << "could not become nobody";
  // AT_EACCESS asks on behalf of the effective user; without it the answer would be for the real
  // user, which is still root.
  if (::faccessat(AT_FDCWD, kHelpFileName, R_OK, AT_EACCESS) == 0)
    GTEST_SKIP() << "this user may read any file";
  expect_reported_as_not_found();
}

// One session opens the window three times, so text left from an earlier opening, or added to it,
// would show in a later one.
TEST_F(HelpWindowTest, OpensCentredOverTheHiddenMainWindowAndShowsTheFileOnceEachTime) {
  write_help_file("いち\r\nに\r\n");
  open();
  EXPECT_EQ(siyouhou().top(), 2);
  EXPECT_EQ(siyouhou().left(), 3);
  EXPECT_FALSE(rekto().visible());
  EXPECT_EQ(drill.app.active_window(), &siyouhou());
  EXPECT_EQ(siyouhou().focused(), &siyouhou().control("Command1"));
  EXPECT_EQ(box_text(), "いち\rに\r");

  drill.press(tk::Key::Tab);  // into the box, which the child may write in
  drill.press(tk::Key::Char, "x");
  EXPECT_EQ(box_text(), "xいち\rに\r");
  close();
  expect_back_at_the_main_window();

  open();
  EXPECT_EQ(box_text(), "いち\rに\r") << "the file again, once, without what was typed";
  close();
  write_help_file("さん\r\n");
  open();
  EXPECT_EQ(box_text(), "さん\r") << "read anew at each opening";
}

TEST_F(HelpWindowTest, BytesOfTheFileTakeOneCellEachAndShiftNothing) {
  // 0x81 begins a double-byte character, but the space after it cannot complete one, so the two
  // must stay separate cells.
  const std::string odd = "\x1B[2J\x07\x7F\x81 \xFD\xFF\x82";  // escape, bell, bad Shift-JIS
  struct ScreenCase {
    const char* what;
    std::string bytes;
    std::vector<std::string> rows;  // the box's first rows
  };
  // An LF takes a cell like any other byte: twelve times "word\n" is 60 columns, "wor" fills the
  // row to 63, and the remaining seven bytes go to the next row.
  const std::vector<ScreenCase> cases = {
      {"control bytes and invalid Shift-JIS", odd + "XYZ\r\n" + "あいう\r\n", {odd + "XYZ", "あいう", ""}},
      {"LF-only lines are one line, wrapped at the box's width",
       "word\nword\nword\nword\nword\nword\nword\nword\nword\nword\nword\nword\nword\nlast\n",
       {"word\nword\nword\nword\nword\nword\nword\nword\nword\nword\nword\nword\nwor", "d\nlast\n", ""}},
  };
  for (const ScreenCase& c : cases) {
    SCOPED_TRACE(c.what);
    write_help_file(c.bytes);
    open();
    for (int r = 0; r < static_cast<int>(c.rows.size()); ++r) {
      EXPECT_EQ(box_row(r), padded(c.rows[static_cast<std::size_t>(r)], kTextColumns)) << "row " << r;
    }
    close();
  }
}

// Thirty lines in a box of twelve rows: a page is eleven lines, and the last
// page begins at line 20 (after line 30 comes the empty line of its CR).
TEST_F(HelpWindowTest, PageDownAndPageUpTurnTheTextsPagesWhicheverControlHasTheFocus) {
  std::string bytes;
  for (int i = 1; i <= 30; ++i) bytes += (i < 10 ? "line 0" : "line ") + std::to_string(i) + "\r\n";
  write_help_file(bytes);
  open();
  struct Step {
    const char* what;
    tk::Key key;
    const char* top_line;
    const char* focused;
  };
  // The steps build on one another in a single window, so their order matters. A page moves the
  // top line by eleven and stops at the ends: 12 + 11 would be 23 but stays at 20, 20 - 11 gives
  // 9, and from 9 the view goes to 1.
  const std::vector<Step> steps = {
      {"PageDown on the button", tk::Key::PageDown, "line 12", "Command1"},
      {"to the last page", tk::Key::PageDown, "line 20", "Command1"},
      {"no further", tk::Key::PageDown, "line 20", "Command1"},
      {"PageUp on the button", tk::Key::PageUp, "line 09", "Command1"},
      {"Tab to the box", tk::Key::Tab, "line 09", "text1"},
      {"PageUp in the box, to the first page", tk::Key::PageUp, "line 01", "text1"},
      {"no further up", tk::Key::PageUp, "line 01", "text1"},
      {"PageDown in the box", tk::Key::PageDown, "line 12", "text1"},
      {"Shift+Tab to the button", tk::Key::BackTab, "line 12", "Command1"},
      {"Down on the button moves the focus", tk::Key::Down, "line 12", "text1"},
      {"Up in the box moves the caret off the top row, and the view", tk::Key::Up, "line 11", "text1"},
  };
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    drill.press(step.key);
    EXPECT_EQ(box_row(0), padded(step.top_line, kTextColumns));
    EXPECT_EQ(drill.focused_name(), step.focused);
  }
  EXPECT_TRUE(siyouhou().visible());
}

// The help file that comes with the program, at the top of the source tree
// (the tests start in tests/drill).
std::string shipped_help_file(const fs::path& tests_dir) {
  // The path starts from the directory the tests were started in, as the current one is by now the
  // fresh directory. A file that is not found gives an empty string, which the caller checks for.
  std::ifstream in(tests_dir / "../.." / kHelpFileName, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST_F(HelpWindowTest, TheShippedHelpFileFitsTheBoxAndIsReadToTheEndWithTheCursorKeys) {
  const std::string bytes = shipped_help_file(started_in);
  ASSERT_FALSE(bytes.empty());
  int lines = 0;
  for (std::size_t i = 0; i < bytes.size();) {
    // Unsigned, since a plain char may be negative from 0x80 up and would then fail the comparison
    // with 0x20. The loop steps over whole characters, so a trail byte is not mistaken for a
    // character of its own.
    const auto b = static_cast<unsigned char>(bytes[i]);
    if (b == '\r') {
      ASSERT_EQ(bytes.substr(i, 2), "\r\n") << "CR LF after line " << lines + 1;
      ++lines;
      i += 2;
    } else if (sjis::is_lead_byte(b)) {
      ASSERT_TRUE(i + 1 < bytes.size() && sjis::is_trail_byte(static_cast<unsigned char>(bytes[i + 1])))
          << "a whole double-byte character in line " << lines + 1;
      i += 2;
    } else {
      ASSERT_GE(b, 0x20) << "no control byte in line " << lines + 1;
      ++i;
    }
  }
  EXPECT_TRUE(bytes.ends_with("\r\n"));
  EXPECT_GT(lines, kTextRows) << "long enough to need the cursor keys";

  write_help_file(bytes);
  open();
  // Each line ends in a CR and an empty line follows the last one, hence one more than `lines`; a
  // wrapped line would add to the count.
  EXPECT_EQ(tk::wrap_lines(box_text(), kTextColumns).size(), static_cast<std::size_t>(lines) + 1)
      << "no line is wrapped";
  // The search starts before the closing CR LF and so finds the one ahead of the last line: in
  // "one\r\ntwo\r\n" it starts at 7, finds 3, and the line begins at 5.
  const std::string last_line = bytes.substr(bytes.rfind("\r\n", bytes.size() - 3) + 2);
  const std::string last = last_line.substr(0, last_line.size() - 2);
  // The last line must be out of view at first, or finding it at the end would not show that the
  // text scrolled.
  EXPECT_FALSE(drill.app.screen().find(last).found());
  // Down moves the caret only inside the box; on the button it would move the focus instead.
  drill.press(tk::Key::Tab);
  for (int i = 0; i < lines; ++i) drill.press(tk::Key::Down);
  EXPECT_TRUE(drill.app.screen().find(last).found()) << "the last line, reached with the cursor keys";
}

}  // namespace
}  // namespace drill
