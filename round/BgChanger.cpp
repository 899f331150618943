#include "round/BgChanger.h"

#include "engine/App.h"
#include "core/GameInfoTransfer.h"

void BgChanger::start() {
  if (engine::GameObject* info = app().findWithTag("GameInfo")) _gameInfoTransfer = info->getComponent<GameInfoTransfer>();
  if (imageView) backgroundImage = imageView->getComponent<engine::UiImage>();
  if (mouseView) {
    heroImageRenderer = mouseView->getComponent<engine::SpriteRenderer>();
    audioSource = mouseView->getComponent<engine::SoundSource>();
  }
  if (!_gameInfoTransfer) {
    app().log().error("The round scene found no round descriptor tagged GameInfo");
    return;
  }
  GameInfoTransfer& info = *_gameInfoTransfer;
  if (info.gameName == "cheese") {
    if (mouseTail) mouseTail->setActive(true);
    if (mouseView)
      if (auto* anim = mouseView->getComponent<engine::FrameAnimator>()) anim->setEnabled(true);
    if (audioSource) audioSource->clip = mouseSound;
  }
  if (backgroundImage) backgroundImage->sprite = info.background;
  if (heroImageRenderer) heroImageRenderer->sprite = info.hero;
  if (audioSource) {
    audioSource->clip = info.gameSound;
    if (audioSource->clip) audioSource->play();
  }
}
