#pragma once
// The game's scenes and settings, wired together.
#include <string>

#include "core/SceneNames.h"

namespace engine {
class App;
class Scene;
class GameObject;
class Settings;
}  // namespace engine
class GameInfoTransfer;
struct GameSession;

namespace scenes {

using scenenames::kMenuScene;
using scenenames::kRoundScene;

// Declares every setting the game reads, with its type and default.
void declareSettings(engine::Settings& settings);
// Registers the scenes, the analytics load hook and the desktop services (unless already set).
void setUpGame(engine::App& app);
// The scene to open at start.
std::string firstScene(engine::App& app);

// The persistent round descriptor object, created in the given scene when missing.
GameInfoTransfer& ensureGameInfo(engine::App& app, engine::Scene& scene);
// Fills the descriptor with a built-in game by name (start-up without the menu, tests).
void presetBuiltinGame(engine::App& app, GameInfoTransfer& info, const std::string& name);

// What the game keeps across its scenes: one per App, made on first use (setUpGame does so).
GameSession& gameSession(engine::App& app);

}  // namespace scenes
