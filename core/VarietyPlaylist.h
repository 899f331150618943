#pragma once
// Variety mode: the games played in turn, kept on the persistent round descriptor's object so the
// list outlives each round scene. A round scene switches to the next game only when the playlist
// was armed for it (by the menu's variety tile or by the switch itself): a round started any other
// way, or replayed from the end panel, is an ordinary round.
#include <memory>
#include <string>
#include <vector>

#include "engine/Audio.h"
#include "engine/Object.h"
#include "engine/Render.h"

class GameInfoTransfer;

struct VarietyGame {
  std::string gameName;  // a built-in game; empty for a weekly game
  engine::TexturePtr background;
  engine::TexturePtr hero;
  engine::SoundClipPtr sound;
  std::shared_ptr<engine::ObjectTemplate> animatedHero;  // a weekly game's hero
};

class VarietyPlaylist : public engine::Component {
  POUNCEO_COMPONENT(VarietyPlaylist)
 public:
  // Each game plays for a random stretch of game time in this range before the next one.
  float minSeconds = 60;
  float maxSeconds = 180;

  // Starts a new variety session with these games: the descriptor gets the first, the next
  // round scene is armed. False (and nothing changes) for an empty list.
  bool begin(std::vector<VarietyGame> games, GameInfoTransfer& info);
  // Puts the next game of the list (wrapping) into the descriptor and arms the next scene.
  void advance(GameInfoTransfer& info);
  // True once after each arming: the round scene that takes it switches games.
  bool takeArmed();
  const std::vector<VarietyGame>& games() const { return games_; }
  size_t current() const { return current_; }
  // Game time of this variety session before the current round (the session timer goes on).
  float sessionSeconds = 0;

 private:
  void apply(const VarietyGame& g, GameInfoTransfer& info);
  std::vector<VarietyGame> games_;
  size_t current_ = 0;
  bool armed_ = false;
};
