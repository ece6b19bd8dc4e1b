// SPDX-License-Identifier: MIT
#include "screens/rektod.h"

#include <span>
#include <string>

#include "core/bank.h"
#include "screens/about.h"
#include "screens/screens.h"
#include "screens/siyouhou.h"

namespace drill {

namespace {

// A menu of problem sets: item `index` of `item_name` chooses sets[index].
void add_set_menu(Program& program, tk::Window& rekto, std::string title_name, std::string title_caption,
                  const std::string& item_name, std::span<const ProblemSet> sets) {
  // Items are added to the title just made, and they all share one name; only the index tells them
  // apart.
  tk::MenuTitle& title = rekto.add_menu(std::move(title_name), std::move(title_caption));
  for (std::size_t i = 0; i < sets.size(); ++i) {
    title.add_item(item_name, static_cast<int>(i), std::string(sets[i].caption));
  }
  // One handler serves the whole menu, and the clicked item's index picks the set: item 2 chooses
  // sets[2]. The span is copied but the sets are not, so the array behind it must outlive the
  // window.
  rekto.on_click(item_name,
                 [&program, sets](int i) { select_set(program, sets[static_cast<std::size_t>(i)]); });
}

// The titles stand on the bar in the order they are added here. Items that stand alone pass -1 as
// their index, while those of a set menu count from 0.
void add_menus(Program& program, tk::Window& rekto) {
  rekto.add_menu("menabout", "せつめい")
      .add_item("aboutpro", -1, "プログラムについて")
      .add_item("abouthelp", -1, "つかいかた");
  add_set_menu(program, rekto, "keisan", "たしざん", "tasu", kAdditionSets);
  add_set_menu(program, rekto, "hikizan", "ひきざん", "hiku", kSubtractionSets);
  rekto.add_menu("kongou", "こんごう").add_item("maze", -1, "１０までのこんごう");
}

void load(tk::Application& app, tk::Window& rekto) {
  centre(app, rekto);
  set_desktop(app, '#', tk::kLightCyan, tk::kRed);
}

}  // namespace

std::unique_ptr<tk::Window> make_rekto(Program& program) {
  auto rekto = std::make_unique<tk::Window>(tk::WindowDesign{
      .name = "Rekto",
      .caption = kTitle,
      .at = {.top = 3, .left = 8, .height = kRektoSize.height, .width = kRektoSize.width},
      .background = tk::kWhite,
      .foreground = tk::kDarkGrey,
      .visible = true,
  });
  rekto->add(tk::ButtonDesign{
      .control = {.name = "quit",
                  .at = {.top = 14, .left = 47, .height = 3, .width = 12},
                  .background = tk::kWhite},
      .caption = "おわり",
      .tab_index = 0,
  });
  add_menus(program, *rekto);

  // The handlers keep a reference to `program`, which must therefore outlive the window.
  rekto->on_load = [&program](tk::Window& w) { load(program.app, w); };
  rekto->on_click("quit", [&program](int) { program.app.end(0); });
  // A single item with a single set, so it is wired here by name rather than through add_set_menu.
  rekto->on_click("maze", [&program](int) { select_set(program, kMixedSet); });
  rekto->on_click("aboutpro", [&program](int) { show_about(program); });
  // Unlike show_about, this returns while its window is still up; the button there brings the main
  // window back later.
  rekto->on_click("abouthelp", [&program](int) { show_how_to_use(program); });
  return rekto;
}

}  // namespace drill
