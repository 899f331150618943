#pragma once
// What a catch sounds and looks like: the game's catch sound and a short burst of stars where
// the hero was caught. It follows the hero controller's count, so catching stays there alone.
#include <map>
#include <string>

#include "engine/Audio.h"
#include "engine/Object.h"

class mouseScript;

class CatchFeedback : public engine::Component {
  POUNCEO_COMPONENT(CatchFeedback)
 public:
  mouseScript* hero = nullptr;
  engine::GameObject* mouse = nullptr;
  // Plays the catch clip (not looping).
  engine::SoundSource* sound = nullptr;
  // A world object whose children (sprite renderers) fly out from the catch and fade.
  engine::GameObject* burst = nullptr;
  // Catch sound files of the built-in games by game name; every other game (weekly ones) gets
  // the default. Only the round's own game's sound is read, when the round starts.
  std::map<std::string, std::string> gameSounds;
  std::string defaultSound;
  float burstSeconds = 0.45f;
  float burstRadius = 2.0f;  // world units the pieces travel

  int feedbackCount() const { return count_; }
  bool bursting() const { return burstAge_ >= 0; }

  void start() override;
  void update() override;
  void lateUpdate() override;

 private:
  void showBurst(float age);
  int lastScore_ = 0;
  int count_ = 0;
  engine::Vec2 heroAt_;
  float burstAge_ = -1;
};
