// SPDX-License-Identifier: MIT
// The program in a Shift-JIS locale, on a terminal that speaks it: the
// whole screen arrives in Shift-JIS bytes and reads right, and what is
// typed in Shift-JIS comes in as the characters typed.

#include <gtest/gtest.h>
#include <iconv.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "pty_session.h"
#include "scratch_folder.h"
#include "utf8.h"
#include "vt_model.h"

namespace {

using pty_test::Answer;
using pty_test::Session;
using term_test::utf8;

// The terminal's side: its bytes as Unicode, for the screen model.
std::string from_shift_jis(const std::string& bytes) {
  iconv_t cd = iconv_open("UTF-8", "CP932");
  std::string out(bytes.size() * 3 + 16, '\0');
  char* in = const_cast<char*>(bytes.data());
  std::size_t in_left = bytes.size(), out_left = out.size();
  char* out_ptr = out.data();
  const std::size_t done = iconv(cd, &in, &in_left, &out_ptr, &out_left);
  iconv_close(cd);
  EXPECT_NE(done, static_cast<std::size_t>(-1)) << "not Shift-JIS at byte " << bytes.size() - in_left;
  out.resize(out.size() - out_left);
  return out;
}

class ShiftJisLocale : public testing::Test {
 protected:
  // The locale is made for the test, in a folder of its own, from the
  // system's sources (the locales package).
  static void SetUpTestSuite() {
    locales_ = scratch_folder("mokisaru-locale");
    if (locales_.empty()) return;
    const std::string make =
        "localedef -c -f SHIFT_JIS -i ja_JP " + shell_word(locales_ + "/ja_JP.SJIS") + " >/dev/null 2>&1";
    [[maybe_unused]] const int status = std::system(make.c_str());
  }
  static void TearDownTestSuite() {
    if (!locales_.empty()) [[maybe_unused]]
      const int status = std::system(("rm -rf " + shell_word(locales_)).c_str());
  }
  void SetUp() override {
    struct stat made {};
    if (stat((locales_ + "/ja_JP.SJIS/LC_CTYPE").c_str(), &made) != 0) {
      GTEST_SKIP() << "no ja_JP.SJIS locale: localedef and the locales package are needed";
    }
  }
  static std::string locales_;
};

std::string ShiftJisLocale::locales_;

TEST_F(ShiftJisLocale, TheScreenIsShiftJisAndReadsRight) {
  const std::string locales = locales_;
  Session session(25, 80, Answer::Silent, "xterm-256color", [locales](const pty_test::Child&) {
    setenv("LOCPATH", locales.c_str(), 1);
    setenv("LC_ALL", "ja_JP.SJIS", 1);
    if (chdir(MOKISARU_SOURCE_DIR) != 0) return;
    execl(MOKISARU_BINARY, MOKISARU_BINARY, static_cast<char*>(nullptr));
  });
  const std::string caption = "\x82\xca\x82\xd8\x82\xeb\x82\xcc\x81\x40\x82\xe0\x82\xab\x82\xb3\x82\xe9";
  ASSERT_TRUE(session.wait_until([&] { return session.output().find(caption) != std::string::npos; }));
  // The how-to-use window from the keyboard, its text box, and typed there
  // in Shift-JIS: あ and the minus sign, which Unicode spells two ways.
  session.type("\x1b[21~\x1b[B\x1b[B\r");
  const std::string ok_button = "\x82\xed\x82\xa9\x82\xe8\x82\xdc\x82\xb5\x82\xbd";  // わかりました
  ASSERT_TRUE(session.wait_until([&] { return session.output().find(ok_button) != std::string::npos; }));
  session.type("\t\x82\xa0\x81\x7c");
  // The minus sign, last typed, is last on the screen.
  EXPECT_TRUE(session.wait_until([&] { return session.output().find("\x81\x7c") != std::string::npos; }));
  session.signal(SIGTERM);
  session.finish();

  EXPECT_EQ(session.output().find("\xe3\x81"), std::string::npos) << "no UTF-8";
  vt::Model model(25, 80, true);
  // The program's screen, as it was before the main screen came back.
  model.feed(from_shift_jis(session.output().substr(0, session.output().rfind("\x1b[?1049l"))));
  EXPECT_TRUE(model.unknown().empty()) << model.unknown().front();
  const std::string text = model.text();
  EXPECT_NE(text.find(utf8(u8"つかいかた")), std::string::npos) << text;
  EXPECT_NE(text.find(utf8(u8"わかりました")), std::string::npos) << text;
  EXPECT_NE(text.find(utf8(u8"あ－")), std::string::npos) << "typed into the box:\n" << text;
  // Frames in ASCII: a Shift-JIS terminal draws every double-byte
  // character two columns wide, box lines too.
  EXPECT_EQ(text.find(utf8(u8"─")), text.find(utf8(u8"───"))) << "only the help text's own lines";
  EXPECT_NE(text.find("+-----"), std::string::npos) << text;
}

}  // namespace
