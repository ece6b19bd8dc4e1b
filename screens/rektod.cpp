#include "screens/rektod.h"

#include "core/bank.h"
#include "screens/about.h"
#include "screens/screens.h"
#include "screens/siyouhou.h"

namespace drill {

namespace {

void add_menus(tk::Window& rekto) {
  rekto.add_menu("menabout", "せつめい")
      .add_item("aboutpro", -1, "プログラムについて")
      .add_item("abouthelp", -1, "つかいかた");
  tk::MenuTitle& keisan = rekto.add_menu("keisan", "たしざん");
  for (int i = 0; i < static_cast<int>(kAdditionSets.size()); ++i) {
    keisan.add_item("tasu", i, std::string(kAdditionSets[static_cast<std::size_t>(i)].caption));
  }
  tk::MenuTitle& hikizan = rekto.add_menu("hikizan", "ひきざん");
  for (int i = 0; i < static_cast<int>(kSubtractionSets.size()); ++i) {
    hikizan.add_item("hiku", i, std::string(kSubtractionSets[static_cast<std::size_t>(i)].caption));
  }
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
  add_menus(*rekto);

  rekto->on_load = [&program](tk::Window& w) { load(program.app, w); };
  rekto->on_click("quit", [&program](int) { program.app.end(0); });
  rekto->on_click("tasu",
                  [&program](int i) { select_set(program, kAdditionSets.at(static_cast<std::size_t>(i))); });
  rekto->on_click(
      "hiku", [&program](int i) { select_set(program, kSubtractionSets.at(static_cast<std::size_t>(i))); });
  rekto->on_click("maze", [&program](int) { select_set(program, kMixedSet); });
  rekto->on_click("aboutpro", [&program](int) { show_about(program); });
  rekto->on_click("abouthelp", [&program](int) { show_how_to_use(program); });
  return rekto;
}

}  // namespace drill
