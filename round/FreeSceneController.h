#pragma once
// The pause controller: keeps the screen awake, pauses (time scale 0) and resumes the round,
// leads back to the menu, and shows a one-time reward object when the score first reaches 10.
#include <cstdint>

#include "engine/Audio.h"
#include "engine/Object.h"

class FreeSceneController : public engine::Component {
  POUNCEO_COMPONENT(FreeSceneController)
 public:
  engine::GameObject* Reward = nullptr;
  engine::GameObject* Score = nullptr;
  engine::SoundSource* audioComponent = nullptr;
  engine::GameObject* pausePanel = nullptr;
  int16_t ScoreNum = 0;

  void start() override;
  void fixedUpdate() override;

  void pause();
  void continueGame();
  void MainMenu();
};
