#include "round/VarietySwitcher.h"

#include <algorithm>

#include "engine/App.h"
#include "core/GameInfoTransfer.h"
#include "core/SceneNames.h"
#include "core/VarietyPlaylist.h"
#include "round/SessionTimer.h"
#include "services/Services.h"

void VarietySwitcher::start() {
  engine::App& a = app();
  if (engine::GameObject* o = a.findWithTag("GameInfo")) {
    info_ = o->getComponent<GameInfoTransfer>();
    playlist_ = o->getComponent<VarietyPlaylist>();
  }
  active_ = info_ && playlist_ && playlist_->takeArmed() && !info_->isCompetitionGame;
  if (!active_) {
    setShade(0);
    return;
  }
  const float lo = playlist_->minSeconds, hi = std::max(playlist_->minSeconds, playlist_->maxSeconds);
  switchAt_ = lo + (hi - lo) * services::device(a).randomValue();
  if (session) session->carryOver(playlist_->sessionSeconds);
  // A game that follows another fades in from the shade.
  if (playlist_->sessionSeconds > 0) {
    fadeIn_ = fadeSeconds;
    setShade(1);
  }
}

void VarietySwitcher::setShade(float alpha) {
  if (!shade) return;
  shade->color.a = static_cast<uint8_t>(std::clamp(alpha, 0.f, 1.f) * 255);
  shade->gameObject().setActive(shade->color.a > 0);
}

void VarietySwitcher::update() {
  if (!active_) return;
  const float dt = app().time().deltaTime;
  if (fadeIn_ > 0) {
    fadeIn_ = std::max(0.f, fadeIn_ - dt);
    setShade(fadeIn_ / fadeSeconds);
  }
  if ((session && session->ended()) || (endPanel && endPanel->activeInHierarchy())) {
    // The round is over: no more switching.
    active_ = false;
    setShade(0);
    return;
  }
  played_ += dt;
  if (!leaving_ && played_ < switchAt_) return;
  leaving_ = true;
  fadeOut_ += dt;
  setShade(fadeOut_ / fadeSeconds);
  if (fadeOut_ < fadeSeconds) return;
  active_ = false;
  playlist_->sessionSeconds =
      session && session->limitSeconds() > 0 ? session->elapsedSeconds() : playlist_->sessionSeconds + played_;
  playlist_->advance(*info_);
  app().log().info("Variety: the next game");
  app().loadScene(scenenames::kRoundScene);
}
