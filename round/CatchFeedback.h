#pragma once
// What a catch sounds and looks like: the game's catch sound, a short burst of large stars
// where the hero was caught (bright stars on dark outlines, so they stand out on light and
// dark backgrounds alike) and a quick swell of the hero where it lands. It follows the hero
// controller's count, so catching stays there alone: the swell scales what is drawn, never
// the hero's collider.
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "engine/Audio.h"
#include "engine/Object.h"

class mouseScript;
class GameInfoTransfer;
namespace engine {
class SpriteRenderer;
}

class CatchFeedback : public engine::Component {
  POUNCEO_COMPONENT(CatchFeedback)
 public:
  struct Parts {
    mouseScript& hero;
    engine::GameObject& mouse;
    // Plays the catch clip (not looping).
    engine::SoundSource& sound;
    // A world object whose children (sprite renderers, each with an outline child drawn behind
    // it) fly out from the catch and fade.
    engine::GameObject& burst;
    GameInfoTransfer& gameInfo;  // the round's game picks the catch sound
  };
  explicit CatchFeedback(Parts parts) : p_(parts) {}

  // Catch sound files of the built-in games by game name; every other game (weekly ones) gets
  // the default. Only the round's own game's sound is read, when the round starts.
  std::map<std::string, std::string> gameSounds;
  std::string defaultSound;
  float burstSeconds = 0.6f;
  float burstRadius = 2.6f;  // world units the pieces travel
  // The hero's swell after a catch: up to popScale times its size and back, in popSeconds.
  float popSeconds = 0.3f;
  float popScale = 1.4f;

  int feedbackCount() const { return count_; }
  bool bursting() const { return burstAge_ >= 0; }
  // How many times its size the hero is drawn now (1 outside a swell).
  float heroScale() const { return popFactor_; }

  void start() override;
  void update() override;
  void lateUpdate() override;

 private:
  void showBurst(float age);
  void startPop();
  void showPop(float factor);
  Parts p_;
  int lastScore_ = 0;
  // The drawn sizes and child offsets of the hero before a swell, restored when it ends.
  struct Drawn {
    engine::SpriteRenderer* renderer;
    engine::Vec2 size;
  };
  std::vector<Drawn> drawn_;
  std::vector<std::pair<engine::GameObject*, engine::Vec2>> offsets_;
  float popAge_ = -1;
  float popFactor_ = 1;
  int count_ = 0;
  engine::Vec2 heroAt_;
  float burstAge_ = -1;
};
