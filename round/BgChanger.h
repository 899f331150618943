#pragma once
// Dresses the round scene from the round descriptor once, before its first frame.
#include "engine/Audio.h"
#include "engine/Object.h"
#include "engine/Render.h"
#include "engine/Ui.h"

class GameInfoTransfer;

class BgChanger : public engine::Component {
  POUNCEO_COMPONENT(BgChanger)
 public:
  engine::GameObject* imageView = nullptr;
  engine::GameObject* mouseView = nullptr;
  engine::GameObject* mouseTail = nullptr;
  engine::SpriteRenderer* heroImageRenderer = nullptr;
  engine::UiImage* backgroundImage = nullptr;
  engine::SoundSource* audioSource = nullptr;
  GameInfoTransfer* _gameInfoTransfer = nullptr;
  engine::SoundClipPtr mouseSound;

  void start() override;
};
