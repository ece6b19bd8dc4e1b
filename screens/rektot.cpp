#include "screens/rektot.h"

#include <array>

#include "core/round.h"
#include "toolkit/window.h"

namespace drill {

namespace {

struct Tile {
  const char* caption;
  int top, left, width;
};

// The keypad 1 2 3 / 4 5 6 / 7 8 9 / 10, the last tile wider and centred
// under the others; places are inside Frame1.
constexpr std::array<Tile, 10> kTiles = {{
    {"１", 0, 0, 5}, {"２", 0, 6, 5}, {"３", 0, 12, 5},
    {"４", 3, 0, 5}, {"５", 3, 6, 5}, {"６", 3, 12, 5},
    {"７", 6, 0, 5}, {"８", 6, 6, 5}, {"９", 6, 12, 5},
    {"１０", 9, 4, 9},
}};

constexpr int kFirstBoxTabIndex = 4;

void add_problem_side(tk::Window& rektot) {
  rektot.add(tk::LabelDesign{
      .name = "mondai",
      .at = {.top = 0, .left = 0, .height = 3, .width = 15},
      .background = tk::kLightGreen,
      .foreground = tk::kBlack,
      .frame = tk::FrameStyle::Double,
      .align = tk::Align::Center,
  });
  rektot.add(tk::ButtonDesign{
      .name = "start",
      .at = {.top = 0, .left = 38, .height = 3, .width = 16},
      .background = tk::kWhite,
      .caption = "ようい　どん",
      .tab_index = 0,
      .is_default = true,
  });
  rektot.add(tk::ButtonDesign{
      .name = "Command1",
      .at = {.top = 4, .left = 38, .height = 3, .width = 13},
      .background = tk::kWhite,
      .tab_index = 3,
  });
  rektot.add(tk::LabelDesign{
      .name = "time",
      .at = {.top = 8, .left = 38, .height = 3, .width = 2},
      .background = tk::kWhite,
      .foreground = tk::kBlack,
      .frame = tk::FrameStyle::Single,
      .align = tk::Align::Left,
      .auto_size = true,
  });
}

void add_keypad(tk::Window& rektot) {
  tk::Frame& frame = rektot.add(tk::FrameDesign{
      .name = "Frame1",
      .at = {.top = 0, .left = 16, .height = 14, .width = 20},
      .background = tk::kBrown,
      .foreground = tk::kBlack,
  });
  for (int i = 0; i < static_cast<int>(kTiles.size()); ++i) {
    const Tile& tile = kTiles[static_cast<std::size_t>(i)];
    rektot.add(tk::LabelDesign{
                   .name = "lblkotae",
                   .index = i,
                   .at = {.top = tile.top, .left = tile.left, .height = 3, .width = tile.width},
                   .background = tk::kWhite,
                   .foreground = tk::kBlue,
                   .caption = tile.caption,
                   .frame = tk::FrameStyle::Double,
                   .align = tk::Align::Center,
               },
               &frame);
  }
}

void add_progress_and_score(tk::Window& rektot) {
  for (int i = 0; i < kRoundLength; ++i) {
    rektot.add(tk::TextBoxDesign{
        .name = "kai",
        .index = i,
        .at = {.top = 14, .left = 6 * i, .height = 3, .width = 5},
        .background = tk::kWhite,
        .foreground = tk::kBlack,
        .frame = tk::FrameStyle::Single,
        .tab_index = kFirstBoxTabIndex + i,
    });
  }
  rektot.add(tk::TextBoxDesign{
      .name = "Text2",
      .at = {.top = 17, .left = 0, .height = 3, .width = 47},
      .background = tk::kWhite,
      .foreground = tk::kBlack,
      .frame = tk::FrameStyle::Single,
      .tab_index = 2,
  });
  rektot.add(tk::ButtonDesign{
      .name = "quit",
      .at = {.top = 17, .left = 47, .height = 3, .width = 12},
      .background = tk::kWhite,
      .caption = "おわり",
      .tab_index = 1,
  });
}

void load(tk::Application& app, tk::Window& rektot) {
  centre(app, rektot);
  set_desktop(app, '%', tk::kCyan, tk::kDarkGrey);
}

}  // namespace

std::unique_ptr<tk::Window> make_rektot(Program& program) {
  auto rektot = std::make_unique<tk::Window>(tk::WindowDesign{
      .name = "Rektot",
      .caption = "",
      .at = {.top = 3, .left = 8, .height = 22, .width = 62},
      .background = tk::kWhite,
      .foreground = tk::kBlack,
      .visible = false,
  });
  add_problem_side(*rektot);
  add_keypad(*rektot);
  add_progress_and_score(*rektot);

  rektot->on_load = [&program](tk::Window& w) { load(program.app, w); };
  rektot->on_click("start", [&program](int) { next_problem(program); });
  rektot->on_click("lblkotae", [&program](int k) { answer(program, k); });
  rektot->on_click("quit", [&program](int) { leave_round(program); });
  return rektot;
}

}  // namespace drill
