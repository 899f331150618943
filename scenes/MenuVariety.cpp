// The menu's variety tile: the built-in games, and the weekly games already downloaded, in turn.
#include <algorithm>
#include <string>
#include <vector>

#include "catalogue/WeeklyGameItem.h"
#include "engine/App.h"
#include "engine/Assets.h"
#include "engine/Localization.h"
#include "engine/UiControls.h"
#include "core/GameInfoTransfer.h"
#include "core/LocalGameResources.h"
#include "core/VarietyPlaylist.h"
#include "scenes/BuiltinGames.h"
#include "scenes/MenuParts.h"
#include "scenes/Scenes.h"
#include "scenes/UiBuild.h"

namespace scenes {

namespace {

// Lists the built-in games first, each with name, pictures and sound but a null template, then one
// entry per distinct weekly template found under the active scene's roots. With no active scene
// the list holds the built-ins alone.
std::vector<VarietyGame> varietyGames(engine::App& app) {
  std::vector<VarietyGame> games;
  for (const BuiltinGame& g : kBuiltinGames)
    games.push_back({std::string(g.name), app.assets().texture(std::string(g.background)),
                     app.assets().texture(std::string(g.hero)), app.assets().sound(std::string(g.sound)), nullptr});
  // Weekly games whose hero template is loaded (their package is on the device).
  std::vector<WeeklyGameItem*> items;
  if (engine::Scene* scene = app.activeScene())
    for (const auto& root : scene->roots()) root->getComponentsInChildren(items);
  // Compares templates by address: three items sharing one template add a single game.
  std::vector<const engine::ObjectTemplate*> seen;
  for (WeeklyGameItem* item : items) {
    if (!item->heroTemplate) continue;
    const engine::ObjectTemplate* t = item->heroTemplate.get();
    if (std::find(seen.begin(), seen.end(), t) != seen.end()) continue;
    seen.push_back(t);
    // A throwaway object, switched off before the template is built into it so its contents do not
    // start running in the menu. It is destroyed at the end of each pass, so what the list needs
    // is taken out before then.
    engine::GameObject probe(app, t->name());
    probe.setActive(false);
    t->buildInto(probe);
    auto* resources = probe.getComponent<LocalGameResources>();
    if (!resources) continue;
    // A weekly entry has an empty name and null hero and sound; it carries its template instead.
    games.push_back({{}, resources->background, nullptr, nullptr, item->heroTemplate});
  }
  return games;
}

}  // namespace

void buildVarietyTile(engine::App& app, engine::GameObject& entryParent) {
  engine::UiButton* tile = makeButton(&entryParent, "Variety", {155, -325}, {400, 90}, palette::kYellow,
                                      app.i18n().translate("game_variety"), app.assets().texture("images/icon_infinity.webp"), 44);
  if (engine::GameObject* t = tile->gameObject().find("Text")) {
    t->addComponent<engine::LocalizedText>()->key = "game_variety";
    if (auto* l = t->getComponent<engine::UiLabel>()) l->color = palette::kNavy;
  }
  // The descriptor, playlist and games are looked up at each press, so weekly games loaded since
  // the menu was built are included.
  tile->addListener([&app] {
    GameInfoTransfer* info = findGameInfoByName(app);
    auto* playlist = info ? info->gameObject().getComponent<VarietyPlaylist>() : nullptr;
    if (!info || !playlist) {
      app.log().error("No round descriptor with a playlist; variety mode does not start");
      return;
    }
    std::vector<VarietyGame> games = varietyGames(app);
    // Taken before the move below, after which the vector's size can't be relied on.
    const size_t count = games.size();
    // The round scene loads only once the playlist has accepted the games; a refusal leaves the
    // player in the menu.
    if (!playlist->begin(std::move(games), *info)) return;
    app.log().info("Variety: " + std::to_string(count) + " games in turn");
    app.loadScene(kRoundScene);
  });
}

}  // namespace scenes
