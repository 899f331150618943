/*
 * Copies the round descriptor's background, hero picture and sound into the scene's objects as it
 * starts.
 */
#include "round/BgChanger.h"

#include "core/GameInfoTransfer.h"

void BgChanger::start() {
  const GameInfoTransfer& info = p_.gameInfoTransfer;
  if (info.gameName == "cheese") {
    p_.mouseTail.setActive(true);
    p_.heroAnimation.setEnabled(true);
    p_.audioSource.clip = mouseSound;
  }
  p_.backgroundImage.sprite = info.background;
  p_.heroImageRenderer.sprite = info.hero;
  p_.audioSource.clip = info.gameSound;
  // A round without a sound clip starts silent.
  if (p_.audioSource.clip) p_.audioSource.play();
}
