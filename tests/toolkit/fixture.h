// SPDX-License-Identifier: MIT
#pragma once
// A headless application with one or two windows, for toolkit tests.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/headless.h"
#include "toolkit/application.h"

namespace tk::testing {

class ToolkitTest : public ::testing::Test {
 protected:
  ManualClock clock;
  HeadlessBackend backend{clock};
  Application app{backend, clock};

  // Registers a window made by `build` under `name`.
  template <typename Build>
  void define(const std::string& name, WindowDesign design, Build build) {
    app.register_window(name, [design, build](Application&) {
      auto w = std::make_unique<Window>(design);
      build(*w);
      return w;
    });
  }

  void click(int row, int col, int button = 1) {
    backend.queue_click(row, col, button);
    run_script(app, backend);
  }
  void press(Key key, std::string text = {}) {
    backend.queue_key(key, std::move(text));
    run_script(app, backend);
  }
  std::string row(int r) { return app.screen().row_text(r); }
  const Cell& cell(int r, int c) { return app.screen().at(r, c); }
};

}  // namespace tk::testing
