#pragma once
// The pause controller: keeps the screen awake, pauses (time scale 0) and resumes the round,
// leads back to the menu, and shows a one-time reward object when the score first reaches 10.
#include <cstdint>

#include "engine/Audio.h"
#include "engine/Object.h"
#include "engine/Ui.h"

class FreeSceneController : public engine::Component {
  POUNCEO_COMPONENT(FreeSceneController)
 public:
  struct Parts {
    engine::GameObject& Reward;  // shown once, when the score first reaches 10
    engine::UiLabel& Score;
    engine::SoundSource& audioComponent;  // the hero's loop, paused with the round
    engine::GameObject& pausePanel;
  };
  explicit FreeSceneController(Parts parts) : p_(parts) {}

  int16_t ScoreNum = 0;

  void start() override;
  void fixedUpdate() override;

  void pause();
  void continueGame();
  void MainMenu();

 private:
  Parts p_;
};
