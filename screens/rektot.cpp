// SPDX-License-Identifier: MIT
#include "screens/rektot.h"

#include <array>

#include "core/round.h"
#include "screens/screens.h"

namespace drill {

namespace {

// Builds the drill window and turns clicks and digit keys into calls on the round. Small functions
// each describe one control, add_controls adds them in drawing order, and the references it
// collects become the DrillControls that the rest of the drill works on. A click on a tile and a
// digit key end in the same handler, which passes the tile's index to answer(). The window's own
// code keeps no state of the round; it only lays out the controls and forwards events.
struct Tile {
  const char* caption;
  int top, left, width;
};

// The keypad 1 2 3 / 4 5 6 / 7 8 9 / 10, the last tile wider and centred
// under the others; places are inside Frame1. The table is laid out as the
// keypad is.
// clang-format off
constexpr std::array<Tile, 10> kTiles = {{
    {"１", 0, 0, 5}, {"２", 0, 6, 5}, {"３", 0, 12, 5},
    {"４", 3, 0, 5}, {"５", 3, 6, 5}, {"６", 3, 12, 5},
    {"７", 6, 0, 5}, {"８", 6, 6, 5}, {"９", 6, 12, 5},
    {"１０", 9, 4, 9},
}};
// clang-format on

constexpr int kFirstBoxTabIndex = 4;

tk::LabelDesign mondai_design() {
  return {
      .control = {.name = "mondai",
                  .at = {.top = 0, .left = 0, .height = 3, .width = 15},
                  .background = tk::kLightGreen,
                  .foreground = tk::kBlack},
      .frame = tk::FrameStyle::Double,
      .align = tk::Align::Center,
  };
}

// First in the Tab order and the default button. The order then runs quit 1, Text2 2, Command1 3
// and the progress boxes from 4 on, which is not the order in which the controls are added.
tk::ButtonDesign start_design() {
  return {
      .control = {.name = "start",
                  .at = {.top = 0, .left = 38, .height = 3, .width = 16},
                  .background = tk::kWhite},
      .caption = "ようい　どん",
      .tab_index = 0,
      .is_default = true,
  };
}

tk::ButtonDesign command1_design() {
  return {
      .control = {.name = "Command1",
                  .at = {.top = 4, .left = 38, .height = 3, .width = 13},
                  .background = tk::kWhite},
      .tab_index = 3,
  };
}

// The designed width of 2 is no more than the two borders; with auto_size it is only a starting
// value, and the label takes its width from its text.
tk::LabelDesign time_design() {
  return {
      .control = {.name = "time",
                  .at = {.top = 8, .left = 38, .height = 3, .width = 2},
                  .background = tk::kWhite,
                  .foreground = tk::kBlack},
      .frame = tk::FrameStyle::Single,
      .align = tk::Align::Left,
      .auto_size = true,
  };
}

void add_keypad(tk::Window& rektot) {
  // The tiles reach 12 rows down (9 + 3) and 17 columns across (12 + 5), so they fit inside this
  // 14 by 20 frame with its border. A larger tile table needs a larger frame.
  tk::Frame& frame = rektot.add(tk::FrameDesign{
      .control = {.name = "Frame1",
                  .at = {.top = 0, .left = 16, .height = 14, .width = 20},
                  .background = tk::kBrown,
                  .foreground = tk::kBlack},
  });
  // The index is the place in kTiles and one less than the number shown: tile 0 reads １ and tile 9
  // reads １０. Click handling and answer_by_key both count on this, so the table's order must not
  // change alone.
  for (int i = 0; i < static_cast<int>(kTiles.size()); ++i) {
    const Tile& tile = kTiles[static_cast<std::size_t>(i)];
    rektot.add(
        tk::LabelDesign{
            .control = {.name = "lblkotae",
                        .index = i,
                        .at = {.top = tile.top, .left = tile.left, .height = 3, .width = tile.width},
                        .background = tk::kWhite,
                        .foreground = tk::kBlue},
            .caption = tile.caption,
            .frame = tk::FrameStyle::Double,
            .align = tk::Align::Center,
        },
        &frame);
  }
}

// Returns pointers to controls the window owns; they are good only as long as the window is.
std::array<tk::TextBox*, kRoundLength> add_progress_boxes(tk::Window& rektot) {
  std::array<tk::TextBox*, kRoundLength> kai{};
  for (int i = 0; i < kRoundLength; ++i) {
    // Boxes are 5 wide and set 6 apart, leaving one blank column between them: box 3 stands at
    // column 18 and has tab index 7.
    kai[static_cast<std::size_t>(i)] = &rektot.add(tk::TextBoxDesign{
        .control = {.name = "kai",
                    .index = i,
                    .at = {.top = 14, .left = 6 * i, .height = 3, .width = 5},
                    .background = tk::kWhite,
                    .foreground = tk::kBlack},
        .frame = tk::FrameStyle::Single,
        .tab_index = kFirstBoxTabIndex + i,
    });
  }
  return kai;
}

// Ends at column 47, exactly where the quit button on the same row begins; change the two widths
// together.
tk::TextBoxDesign text2_design() {
  return {
      .control = {.name = "Text2",
                  .at = {.top = 17, .left = 0, .height = 3, .width = 47},
                  .background = tk::kWhite,
                  .foreground = tk::kBlack},
      .frame = tk::FrameStyle::Single,
      .tab_index = 2,
  };
}

tk::ButtonDesign quit_design() {
  return {
      .control = {.name = "quit",
                  .at = {.top = 17, .left = 47, .height = 3, .width = 12},
                  .background = tk::kWhite},
      .caption = "おわり",
      .tab_index = 1,
  };
}

// The controls in the order they are drawn: the problem side, the keypad,
// the progress boxes and the score line.
DrillControls add_controls(tk::Window& rektot) {
  // One statement to a control fixes the order of adding, and with it the order of drawing.
  tk::Label& mondai = rektot.add(mondai_design());
  tk::CommandButton& start = rektot.add(start_design());
  tk::CommandButton& command1 = rektot.add(command1_design());
  tk::Label& time = rektot.add(time_design());
  add_keypad(rektot);
  const std::array<tk::TextBox*, kRoundLength> kai = add_progress_boxes(rektot);
  tk::TextBox& text2 = rektot.add(text2_design());
  tk::CommandButton& quit = rektot.add(quit_design());
  // Filled by position, so this list must follow the order of the members of DrillControls.
  return {rektot, mondai, start, command1, time, kai, text2, quit};
}

// With --keys, a digit the focused control leaves unused answers as a click
// on its tile would: 1 to 9 on their tiles, 0 on the tile of 10. A text
// box keeps its digits.
bool answer_by_key(const Program& program, tk::Window& rektot, const tk::Event& event) {
  // Returning false leaves the key unused. The size test lets through only single-byte text, so a
  // full-width digit does not count as an answer.
  if (!program.number_keys || event.key != tk::Key::Char || event.text.size() != 1) return false;
  const char digit = event.text[0];
  if (digit < '0' || digit > '9') return false;
  // '7' gives index 6, and '0' gives 9, the tile of 10.
  tk::Control& tile = rektot.label("lblkotae", digit == '0' ? 9 : digit - '1');
  // A hidden tile cannot be answered by key either, yet the digit still counts as used.
  if (tile.shown()) tile.click();
  return true;
}

void load(tk::Application& app, tk::Window& rektot) {
  centre(app, rektot);
  set_desktop(app, '%', tk::kCyan, tk::kDarkGrey);
}

}  // namespace

// The base window is complete before controls_ is initialised, so add_controls can already add to
// *this. The members refer to controls inside this same window.
Rektot::Rektot(Program& program)
    : tk::Window(tk::WindowDesign{
          .name = "Rektot",
          .caption = "",
          .at = {.top = 3, .left = 8, .height = kRektotSize.height, .width = kRektotSize.width},
          .background = tk::kWhite,
          .foreground = tk::kBlack,
          .visible = false,
      }),
      controls_(add_controls(*this)) {
  on_load = [&program](tk::Window& w) { load(program.app, w); };
  on_click("start", [&program](int) { next_problem(program); });
  // `k` is the tile's index from 0 to 9, not the number on it.
  on_click("lblkotae", [&program](int k) { answer(program, k); });
  on_click("quit", [&program](int) { leave_round(program); });
  on_key = [&program, this](const tk::Event& event) { return answer_by_key(program, *this, event); };
}

}  // namespace drill
