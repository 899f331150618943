#pragma once
// The round descriptor: what the menu chose to play, read by the round scene.
#include <memory>
#include <string>

#include "engine/Audio.h"
#include "engine/Object.h"
#include "engine/Render.h"
#include "menu/GameDuration.h"

namespace engine {
class App;
}

class GameInfoTransfer : public engine::Component {
  POUNCEO_COMPONENT(GameInfoTransfer)
 public:
  GameDuration duration = GameDuration::Sec30;
  bool isCompetitionGame = false;
  std::string gameName;
  // The descriptor only points at these; they belong to the tiles, the competition
  // settings or a loaded package. Shared handles keep a pointed-at asset valid.
  std::shared_ptr<engine::ObjectTemplate> animatedHero;
  engine::TexturePtr background;
  engine::TexturePtr hero;
  engine::SoundClipPtr gameSound;

  bool IsInfinite() const { return duration == GameDuration::Infinite; }
};

// The one descriptor object is named and tagged "GameInfo" and persists across scenes.
inline constexpr const char* kGameInfoName = "GameInfo";
// The descriptor on the active object named "GameInfo" (how the menu and the weekly launch find
// it), or nullptr when there is none.
GameInfoTransfer* findGameInfoByName(const engine::App& app);
// The descriptor on the active object tagged "GameInfo" (how the round finds it), or nullptr.
GameInfoTransfer* findGameInfoByTag(const engine::App& app);
