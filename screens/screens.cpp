// SPDX-License-Identifier: MIT
#include "screens/screens.h"

#include "screens/about.h"
#include "screens/rektod.h"
#include "screens/rektot.h"
#include "screens/siyouhou.h"

namespace drill {

namespace {

// Registers a factory for each window under its name and does the arithmetic that places windows
// on the screen. The factories run later, when the toolkit first needs a window, so registering
// builds none. The load handlers call centre(), which uses the same centred() as content_area(),
// so the area reported to the toolkit matches where the windows really stand.
template <typename Make>
tk::Application::WindowFactory factory(Program& program, Make make) {
  return [&program, make](tk::Application&) { return make(program); };
}

}  // namespace

void register_windows(Program& program) {
  tk::Application& app = program.app;
  app.register_window("Rekto", factory(program, make_rekto));
  // A constructor cannot be passed as a function, so a lambda wraps it.
  app.register_window("Rektot", factory(program, [](Program& p) { return std::make_unique<Rektot>(p); }));
  app.register_window("About", factory(program, make_about));
  app.register_window("Siyouhou", factory(program, make_siyouhou));
  // Looks the window up at each call instead of keeping a reference, which would load it here.
  program.rekto = [&app]() -> tk::Window& { return app.window("Rekto"); };
  // The factory above makes the window of that name a Rektot.
  program.rektot = [&app]() -> DrillControls& {
    return static_cast<Rektot&>(app.window("Rektot")).controls();
  };
  app.set_content_area(content_area(app));
}

tk::Rect centred(const tk::Application& app, WindowSize size) {
  // Halves round down: 22 rows on a screen of 25 start at row 1.
  return {(app.screen_rows() - size.height) / 2, (app.screen_columns() - size.width) / 2, size.height,
          size.width};
}

tk::Rect content_area(const tk::Application& app) {
  tk::Rect area = centred(app, kRektoSize);
  // On 25 by 80, the windows together take 22 rows from row 1 and 73 columns from column 3: the
  // drill window sets the height, the how-to-use window the width.
  for (const WindowSize size : {kRektotSize, kAboutSize, kSiyouhouSize}) area = area.hull(centred(app, size));
  return area;
}

void centre(const tk::Application& app, tk::Window& window) {
  const tk::Rect at = centred(app, {window.height(), window.width()});
  window.set_left(at.left);
  window.set_top(at.top);
}

void set_desktop(tk::Application& app, unsigned char fill, int foreground, int background) {
  app.set_desktop_fill(fill);
  app.set_desktop_foreground(foreground);
  app.set_desktop_background(background);
}

void back_to_main_window(Program& program, tk::Window& window) {
  program.app.hide(window);
  program.app.show(program.rekto());
}

}  // namespace drill
