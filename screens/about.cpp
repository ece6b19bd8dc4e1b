// SPDX-License-Identifier: MIT
#include "screens/about.h"

#include "core/installation.h"
#include "screens/screens.h"

namespace drill {

namespace {

// How this version is built; it must fit its 37-column label.
constexpr char kCredit[] = "C++20 と terminfo で つくりました";
// sizeof counts bytes and the closing NUL, hence the - 1. At two bytes to a kana, as in Shift_JIS,
// bytes equal columns and this text takes 33 of the 37; at UTF-8's three bytes it would count 41
// and stop the build.
static_assert(sizeof kCredit - 1 <= 37, "the credit line must fit its label");

tk::LabelDesign centred_line(std::string name, tk::Geometry at, int foreground, std::string caption) {
  return {.control = {.name = std::move(name), .at = at, .background = tk::kWhite, .foreground = foreground},
          .caption = std::move(caption),
          .align = tk::Align::Center};
}

}  // namespace

std::unique_ptr<tk::Window> make_about(Program& program) {
  auto window = std::make_unique<tk::Window>(tk::WindowDesign{
      .name = "About",
      .caption = "このプログラムについて",
      .at = {.top = 3, .left = 22, .height = kAboutSize.height, .width = kAboutSize.width},
      .background = tk::kWhite,
      .foreground = tk::kBlack,
  });
  // Kept in a variable first because it alone of the labels gets a frame: the double border takes
  // two of its three rows and leaves one for the text.
  tk::LabelDesign title = centred_line("Label2", {1, 10, 3, 21}, tk::kMagenta, kTitle);
  title.frame = tk::FrameStyle::Double;
  window->add(std::move(title));
  window->add(centred_line("Label5", {4, 14, 1, 14}, tk::kBlack, std::string("ver ") + kVersion));
  window->add(centred_line("Label1", {6, 3, 1, 37}, tk::kGreen, kCredit));
  window->add(centred_line("Label3", {8, 9, 1, 23}, tk::kRed, "ぽろみ　作成"));
  window->add(centred_line("Label4", {10, 8, 1, 25}, tk::kBrown, "1993/07/20"));
  window->add(tk::ButtonDesign{
      .control = {.name = "Command1",
                  .at = {.top = 12, .left = 14, .height = 3, .width = 14},
                  .background = tk::kWhite},
      .caption = "わかりました",
  });
  // Replaces the designed top and left when the window loads, so those two numbers do not decide
  // where it stands.
  window->on_load = [&program](tk::Window& w) { centre(program.app, w); };
  // The handler needs the window itself, but `window` is moved out on return; the plain pointer
  // stays good because the object it points to does not move.
  window->on_click("Command1",
                   [&program, about = window.get()](int) { back_to_main_window(program, *about); });
  return window;
}

void show_about(Program& program) {
  tk::Application& app = program.app;
  app.hide(program.rekto());
  // Nothing is left to do after this call: the button's handler has by then hidden About, which
  // ends the modal display, and shown the main window again.
  app.show_modal(app.window("About"));
}

}  // namespace drill
