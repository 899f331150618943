/*
 * Runs one variety game from fade-in to fade-out. start picks the switch time, update counts play
 * and drives the shade, and the playlist carries the session time to the next run of the scene.
 */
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
  VarietyPlaylist& playlist = p_.playlist;
  // takeArmed comes first in the condition, so it is called in competition rounds too.
  active_ = playlist.takeArmed() && !p_.gameInfo.isCompetitionGame;
  if (!active_) {
    setShade(0);
    return;
  }
  const float lo = playlist.minSeconds, hi = std::max(playlist.minSeconds, playlist.maxSeconds);
  // With bounds of 60 and 180, a random value of 0.5 switches at 120 seconds. A maximum below the
  // minimum is raised to it.
  switchAt_ = lo + (hi - lo) * services::device(a).randomValue();
  p_.session.carryOver(playlist.sessionSeconds);
  // A game that follows another fades in from the shade.
  if (playlist.sessionSeconds > 0) {
    fadeIn_ = fadeSeconds;
    setShade(1);
  }
}

void VarietySwitcher::setShade(float alpha) {
  // Half opacity becomes 127; anything under 1/255 truncates to 0 and hides the shade.
  p_.shade.color.a = static_cast<uint8_t>(std::clamp(alpha, 0.f, 1.f) * 255);
  p_.shade.gameObject().setActive(p_.shade.color.a > 0);
}

void VarietySwitcher::update() {
  if (!active_) return;
  const float dt = app().time().deltaTime;
  if (fadeIn_ > 0) {
    fadeIn_ = std::max(0.f, fadeIn_ - dt);
    setShade(fadeIn_ / fadeSeconds);
  }
  if (p_.session.ended() || p_.endPanel.activeInHierarchy()) {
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
  // Stops later updates from advancing the playlist twice.
  active_ = false;
  VarietyPlaylist& playlist = p_.playlist;
  // An untimed session has no running timer, so this game's play is added by hand.
  playlist.sessionSeconds = p_.session.limitSeconds() > 0 ? p_.session.elapsedSeconds() : playlist.sessionSeconds + played_;
  playlist.advance(p_.gameInfo);
  app().log().info("Variety: the next game");
  app().loadScene(scenenames::kRoundScene);
}
