#pragma once
// Parts of the menu scene built by their own subsystems; the menu builder calls each
// at its place.
namespace engine {
class App;
class GameObject;
class Scene;
class UiLabel;
}  // namespace engine
class QuitPrompt;
class Script;
class StorageNotice;

namespace scenes {

// The variety tile on `entryParent`: every built-in game, then the weekly games already on the
// device, in turn.
void buildVarietyTile(engine::App& app, engine::GameObject& entryParent);
// The shop view's rewarded coin offer, under `shopView`; a reward updates both coin counters.
void buildShopOffer(engine::App& app, engine::GameObject& shopView, engine::UiLabel& headerCoins,
                    engine::UiLabel& shopCoins);
// The question the back key asks in the menu: quit or stay.
QuitPrompt& buildQuitPrompt(engine::App& app, engine::Scene& scene);
// The notice that progress will not be saved, shown once a run while the preferences cannot be written.
StorageNotice& buildStorageNotice(engine::App& app, engine::Scene& scene);

}  // namespace scenes
