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
  struct Parts {
    engine::UiImage& backgroundImage;
    engine::SpriteRenderer& heroImageRenderer;
    engine::FrameAnimator& heroAnimation;  // the hero's run frames, played by the cheese game only
    engine::SoundSource& audioSource;      // the hero's loop
    engine::GameObject& mouseTail;
    GameInfoTransfer& gameInfoTransfer;
  };
  explicit BgChanger(Parts parts) : p_(parts) {}

  engine::SoundClipPtr mouseSound;

  void start() override;

 private:
  Parts p_;
};
