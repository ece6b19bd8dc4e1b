// SPDX-License-Identifier: MIT
#pragma once
// The toolkit's top: the windows by name, the desktop, input dispatch (an
// open menu first) and the event loop.

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "toolkit/backend.h"
#include "toolkit/menu_bar.h"
#include "toolkit/window.h"

namespace tk {

// Thrown out of the event loop by Ctrl+C (or SIGINT).
struct BreakRequested {};
// Thrown out of the event loop by SIGTERM or SIGHUP.
struct TerminateRequested {
  int signal;
};

class Application {
 public:
  using WindowFactory = std::function<std::unique_ptr<Window>(Application&)>;

  Application(Backend& backend, Clock& clock);
  ~Application();

  // Windows are made by their factory and loaded at their first reference,
  // which runs their load handler once.
  void register_window(std::string name, WindowFactory factory);
  Window& window(std::string_view name);
  bool is_loaded(std::string_view name) const;

  // Visible and active, the focus on its last or first focusable control.
  void show(Window& window);
  // Shows and blocks the caller in a nested event loop until the window is
  // hidden; meanwhile no other window takes input.
  void show_modal(Window& window);
  void hide(Window& window);
  void hide_all();

  // Ends the event loop: every window is hidden and run() returns `status`.
  void end(int status);
  bool ended() const { return ended_; }

  // The desktop: the screen outside all windows. A change repaints at once.
  void set_desktop_fill(unsigned char fill);
  void set_desktop_foreground(int colour);
  void set_desktop_background(int colour);
  unsigned char desktop_fill() const { return desktop_fill_; }
  int desktop_foreground() const { return desktop_fg_; }
  int desktop_background() const { return desktop_bg_; }

  // The part of the screen the program's windows, menus and final message
  // can occupy (the whole screen unless set): drop-down menus stay inside
  // it, and a terminal too small for the whole screen shows at least it.
  void set_content_area(Rect area);
  Rect content_area() const { return screen_.content(); }

  int screen_columns() const { return kScreenColumns; }
  int screen_rows() const { return kScreenRows; }
  Clock& clock() { return clock_; }

  // Called in the event loops' idle moment: once the frame of what came
  // before has gone out and no input waits, before the loop blocks for
  // more. What runs here holds up the next input; keep it short.
  void set_idle_handler(std::function<void()> handler) { idle_handler_ = std::move(handler); }

  // Runs the event loop until end(); returns the exit status.
  int run();
  // Acts on one event; draws if no more input waits in the backend.
  void dispatch(const Event& event);
  // Draws what changed and hands the screen to the backend.
  void refresh();
  const CellScreen& screen();

  // Hides every window, writes `lines` on an empty screen from the top left
  // of the content area, clipped to it, and waits for a key: the last thing shown before the program ends
  // abnormally. The lines become the content area: the part a smaller
  // terminal must show. A terminate request meanwhile is thrown as
  // TerminateRequested.
  void show_final_message(const std::vector<std::string>& lines);

  // The active window: the topmost visible one (a modal one, while shown).
  Window* active_window() const;

 private:
  void render();
  void refresh_unless_input_waits();
  // The event loops' next event: unless input waits, the frame drawn and
  // the idle moment taken first.
  Event next_event();
  void dispatch_key(const Event& event);
  void dispatch_press(const Event& event, bool double_click);
  void dispatch_release(const Event& event);
  void dispatch_wheel(const Event& event);
  void dispatch_paste(const Event& event);
  bool second_of_double_click(const Event& press);
  Window* window_at(int row, int col) const;
  // The window under a screen cell, if it may take input now.
  Window* input_window_at(int row, int col) const;
  void bring_to_front(Window& window);

  Backend& backend_;
  Clock& clock_;
  std::map<std::string, WindowFactory, std::less<>> factories_;
  std::map<std::string, std::unique_ptr<Window>, std::less<>> windows_;
  std::vector<Window*> z_order_;  // visible windows, bottom first
  std::vector<Window*> modal_stack_;
  MenuBar menu_bar_;
  Control* mouse_capture_ = nullptr;
  // The last press anywhere on the screen that could begin a double click.
  struct LastPress {
    double time;
    int row, col;
  };
  std::optional<LastPress> last_press_;
  unsigned char desktop_fill_ = ' ';
  int desktop_fg_ = kWhite, desktop_bg_ = kBlack;
  bool ended_ = false;
  int exit_status_ = 0;
  bool dirty_ = true;
  CellScreen screen_;
  std::function<void()> idle_handler_;
};

}  // namespace tk
