#pragma once
// Variety mode in the round: when the playlist armed this round, the game changes after a random
// 1-3 minutes of play: the screen fades to a shade, the next game is put into the descriptor and
// the round scene starts again with it, fading in. The session timer carries on across games, and
// a round whose session is over, or that the end panel closed, does not switch.
#include "engine/Object.h"
#include "engine/Ui.h"

class SessionTimer;
class VarietyPlaylist;
class GameInfoTransfer;

class VarietySwitcher : public engine::Component {
  POUNCEO_COMPONENT(VarietySwitcher)
 public:
  struct Parts {
    engine::UiImage& shade;  // full screen, above the round; hidden while clear
    SessionTimer& session;
    engine::GameObject& endPanel;
    GameInfoTransfer& gameInfo;  // the next game is put here
    VarietyPlaylist& playlist;   // on the descriptor's object, so it outlives the round scene
  };
  explicit VarietySwitcher(Parts parts) : p_(parts) {}

  float fadeSeconds = 0.6f;

  bool switching() const { return active_; }
  float switchAt() const { return switchAt_; }
  float playedSeconds() const { return played_; }

  void start() override;
  void update() override;

 private:
  void setShade(float alpha);
  Parts p_;
  bool active_ = false;
  bool leaving_ = false;
  float switchAt_ = 0;
  float played_ = 0;
  float fadeIn_ = 0;   // seconds of fade-in left
  float fadeOut_ = 0;  // seconds into the fade-out
};
