// SPDX-License-Identifier: MIT
#include "screens/siyouhou.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <string_view>
#include <utility>

#include "core/installation.h"
#include "screens/screens.h"
#include "text/sjis.h"

namespace drill {

namespace {

constexpr char kCtrlZ = 0x1A;
// Shown in the box instead of the instructions; the window stays usable.
constexpr char kFileNotFound[] = "ファイルが見つかりません";

struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Builds the box's text from the file's bytes, a chunk at a time. The CR that
// ends a file line is kept as the box's line break; the LF of a CR LF goes.
class HelpTextBuilder {
 public:
  explicit HelpTextBuilder(std::size_t max_bytes) : max_bytes_(max_bytes) {}

  // Returns false once no more bytes are wanted: the file ended at a Ctrl-Z,
  // or the text has passed the limit.
  bool take(std::string_view bytes) {
    for (const char c : bytes) {
      if (c == kCtrlZ) return false;
      if (c == '\0') continue;
      const bool ends_cr_lf = c == '\n' && after_cr_;
      after_cr_ = c == '\r';
      if (ends_cr_lf) continue;
      text_ += c;
      line_open_ = c != '\r';
      if (text_.size() > max_bytes_) return false;
    }
    return true;
  }

  std::string finish() && {
    if (line_open_) text_ += '\r';
    if (text_.size() > max_bytes_) text_.resize(sjis::whole_chars_prefix(text_, max_bytes_));
    return std::move(text_);
  }

 private:
  std::size_t max_bytes_;
  std::string text_;
  bool after_cr_ = false;   // the last byte, NULs aside, was a CR
  bool line_open_ = false;  // bytes of a line that no CR has ended yet
};

}  // namespace

// The file open for reading if it is a plain file: a directory cannot be
// read, and a device or a pipe might never end (opening without blocking
// keeps a pipe with no writer from stopping the program right here).
static File open_plain_file(const char* path) {
  const int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return nullptr;
  struct stat info {};
  if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
    ::close(fd);
    return nullptr;
  }
  File file(::fdopen(fd, "rb"));
  if (!file) ::close(fd);
  return file;
}

std::optional<std::string> read_help_text(const char* path, std::size_t max_bytes) {
  const File file = open_plain_file(path);
  if (!file) return std::nullopt;
  HelpTextBuilder builder(max_bytes);
  char chunk[4096];
  static_assert(kHelpFileReadBytes % sizeof chunk == 0, "the reading ends on a whole chunk");
  std::size_t got = 0;
  std::size_t read = 0;
  do {
    got = std::fread(chunk, 1, sizeof chunk, file.get());
    read += got;
  } while (builder.take({chunk, got}) && got == sizeof chunk && read < kHelpFileReadBytes);
  if (std::ferror(file.get())) return std::nullopt;
  return std::move(builder).finish();
}

// The start directory's help file, so that an edited copy there wins, else
// the one installed with the program.
static std::optional<std::string> find_help_text() {
  if (std::optional<std::string> text = read_help_text(kHelpFileName)) return text;
  const std::optional<std::string> installed = installed_data_file(kHelpFileName);
  return installed ? read_help_text(installed->c_str()) : std::nullopt;
}

std::unique_ptr<tk::Window> make_siyouhou(Program& program) {
  auto window = std::make_unique<tk::Window>(tk::WindowDesign{
      .name = "Siyouhou",
      .caption = "つかいかた",
      .at = {.top = 3, .left = 4, .height = kSiyouhouSize.height, .width = kSiyouhouSize.width},
      .background = tk::kRed,
      .foreground = tk::kYellow,
  });
  window->add(tk::TextBoxDesign{
      .control = {.name = "text1",
                  .at = {.top = 1, .left = 3, .height = 14, .width = 65},
                  .background = tk::kWhite,
                  .foreground = tk::kBlue},
      .frame = tk::FrameStyle::Single,
      .multi_line = true,
      .tab_index = 1,
  });
  window->add(tk::ButtonDesign{
      .control = {.name = "Command1",
                  .at = {.top = 16, .left = 26, .height = 3, .width = 14},
                  .background = tk::kGreen},
      .caption = "わかりました",
      .tab_index = 0,
  });
  window->on_load = [&program](tk::Window& w) { centre(program.app, w); };
  // The text tells the child to read on with these keys: they turn its pages
  // whichever control has the focus, as わかりました has when the window opens.
  window->on_key = [&text = window->text_box("text1")](const tk::Event& e) {
    return (e.key == tk::Key::PageUp || e.key == tk::Key::PageDown) && text.handle_key(e);
  };
  window->on_click("Command1",
                   [&program, siyouhou = window.get()](int) { back_to_main_window(program, *siyouhou); });
  return window;
}

void show_how_to_use(Program& program) {
  tk::Application& app = program.app;
  app.hide(program.rekto());
  tk::Window& window = app.window("Siyouhou");
  app.show(window);
  // Read at every opening, after the window is up: the new text replaces
  // whatever the box showed or the child typed before.
  window.text_box("text1").set_text(find_help_text().value_or(kFileNotFound));
}

}  // namespace drill
