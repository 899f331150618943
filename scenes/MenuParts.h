#pragma once
// Parts of the menu scene built by their own subsystems; the menu builder calls each
// at its place.
namespace engine {
class App;
class GameObject;
class Scene;
}  // namespace engine
class Script;

namespace scenes {

// The competition entry, name panel and leaderboard, under `layer`.
void buildCompetitionEntry(engine::App& app, engine::GameObject& layer, Script& script);
// The weekly games list, under `layer` (which holds a child "List").
void buildWeeklyGamesList(engine::App& app, engine::GameObject& layer, Script& script);
// The variety tile on `entryParent`: every built-in game, then the weekly games already on the
// device, in turn.
void buildVarietyTile(engine::App& app, engine::GameObject& entryParent);
// The shop view's rewarded coin offer, under `shopView`.
void buildShopOffer(engine::App& app, engine::GameObject& shopView, Script& script);
// The question the back key asks in the menu: quit or stay.
void buildQuitPrompt(engine::App& app, engine::Scene& scene);
// The notice that progress will not be saved, shown once a run while the preferences cannot be written.
void buildStorageNotice(engine::App& app, engine::Scene& scene);

}  // namespace scenes
