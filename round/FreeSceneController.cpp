/*
 * Runs the round's pause menu and watches the score label for the one-time reward. The score is
 * read back from the label's text on each fixed step, while pause, continueGame and MainMenu
 * change the app's time scale, the pause panel and the hero's sound together. The pause panel's
 * active state doubles as the paused flag.
 */
#include "round/FreeSceneController.h"

#include <charconv>
#include <string>

#include "engine/App.h"
#include "engine/Prefs.h"
#include "engine/Ui.h"
#include "core/PrefKeys.h"
#include "core/SceneNames.h"
#include "services/Services.h"

void FreeSceneController::start() { app().setScreenNeverSleeps(true); }

void FreeSceneController::fixedUpdate() {
  // A text that is not a 16-bit whole number skips this step.
  const std::string& text = p_.Score.text();
  int16_t value = 0;
  // A score above 32767 is out of range for the type and is skipped too, leaving ScoreNum at its
  // last good value.
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return;
  ScoreNum = value;
  engine::App& a = app();
  // The stored flag keeps the reward from being given again, since the score stays at 10 or more
  // on later steps.
  if (ScoreNum >= 10 && a.prefs().getInt(prefkeys::kRewarded, 0) != 1) {
    a.prefs().setInt(prefkeys::kRewarded, 1);
    p_.Reward.setActive(true);
    services::secondAnalytics(a).logEvent("Hunter_Rewarded_Get");
  }
}

void FreeSceneController::pause() {
  engine::App& a = app();
  services::analytics(a).reportEvent("#Pause");
  if (!p_.pausePanel.activeSelf()) {
    a.time().timeScale = 0;
    p_.pausePanel.setActive(true);
    p_.audioComponent.pause();
  }
}

void FreeSceneController::continueGame() {
  if (!p_.pausePanel.activeSelf()) return;
  engine::App& a = app();
  services::analytics(a).reportEvent("#Continue");
  p_.pausePanel.setActive(false);
  a.time().timeScale = 1;
  // A paused loop resumes where it stopped; one that was not paused is started afresh if it has a
  // clip.
  if (p_.audioComponent.isPaused())
    p_.audioComponent.unPause();
  else if (p_.audioComponent.clip)
    p_.audioComponent.play();
}

void FreeSceneController::MainMenu() {
  engine::App& a = app();
  // The time scale is held by the app, not by this scene, so it is restored before leaving a
  // paused round.
  a.time().timeScale = 1;
  services::analytics(a).reportEvent("#Main_Menu");
  a.loadScene(scenenames::kMenuScene);
}
