// SPDX-License-Identifier: MIT
// The windows' area: the part of the screen that the drill's windows and
// their menus occupy, which a terminal smaller than the screen must show.
// Whatever is up, everything outside it is desktop. (The final message,
// once the windows are gone, is an area of its own.)

#include <gtest/gtest.h>

#include <functional>

#include "drill_session.h"

namespace drill {
namespace {

using testing::DrillSession;

void expect_desktop_outside(const DrillSession& run, tk::Rect area) {
  const tk::CellScreen& screen = run.screen();
  for (int row = 0; row < tk::kScreenRows; ++row) {
    for (int col = 0; col < tk::kScreenColumns; ++col) {
      if (area.contains(row, col)) continue;
      ASSERT_EQ(screen.at(row, col), screen.margin()) << row << "," << col;
    }
  }
}

struct Scene {
  const char* name;
  std::function<void(DrillSession&)> set_up;
  const char* shows;  // a text that only this scene puts on the screen
};

TEST(ContentArea, HoldsEveryWindowAndMenu) {
  const Scene scenes[] = {
      {"main window", [](DrillSession&) {}, "おわり"},
      {"せつめい open", [](DrillSession& run) { run.click_on("せつめい"); }, "プログラムについて"},
      {"たしざん open", [](DrillSession& run) { run.click_on("たしざん"); }, "１０までのたしざん"},
      {"ひきざん open", [](DrillSession& run) { run.click_on("ひきざん"); }, "１０までのひきざん"},
      {"こんごう open", [](DrillSession& run) { run.click_on("こんごう"); }, "１０までのこんごう"},
      {"about",
       [](DrillSession& run) {
         // Modal: shown until the script ends.
         run.click_on("せつめい");
         const auto item = run.screen().find("プログラムについて");
         run.backend.queue_click(item.row, item.col);
         run.backend.queue_end();
         EXPECT_THROW(run.run(), tk::TerminateRequested);
       },
       "ぽろみ　作成"},
      {"how to use", [](DrillSession& run) { run.choose("せつめい", "つかいかた"); }, "つかいかた"},
      {"a problem",
       [](DrillSession& run) {
         run.choose_first_additions();
         run.click_start();
       },
       "ようい　どん"},
      {"the results",
       [](DrillSession& run) {
         run.choose_first_additions();
         run.play_first_additions();
       },
       "びょう"},
  };
  for (const Scene& scene : scenes) {
    SCOPED_TRACE(scene.name);
    DrillSession run;
    scene.set_up(run);
    ASSERT_TRUE(run.screen().find(scene.shows).found());
    // The four windows centred: rows 1-22 (the drill window), columns 3-75
    // (the how-to-use window).
    EXPECT_EQ(run.screen().content(), (tk::Rect{1, 3, 22, 73}));
    expect_desktop_outside(run, run.screen().content());
  }
}

}  // namespace
}  // namespace drill
