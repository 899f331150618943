/*
 * Sets up a round in start and then drives the timed ones through tasks. countdown lowers the
 * public time, which RoundCues reads, and when it runs out either returns to the menu at once or
 * starts the score submission next to a delayed notice. Rounds without a countdown end through
 * showEndPanel, which SessionTimer also calls.
 */
#include "round/TimerManager.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "competition/ScoreSubmission.h"
#include "competition/SubmitScore.h"
#include "engine/App.h"
#include "engine/Prefs.h"
#include "engine/Render.h"
#include "core/GameInfoTransfer.h"
#include "core/GameSession.h"
#include "core/PrefKeys.h"
#include "core/SceneNames.h"
#include "services/Ads.h"
#include "services/Services.h"

void TimerManager::createAfterRoundUnits() {
  engine::App& a = app();
  // The units are kept in the session, not in this component, so a later round finds them there
  // and creates only what is absent.
  GameSession::Round& s = p_.session.round;
  services::AdMediation* ads = services::adMediation(a);
  if (!ads) {
    if (!s.rewardedDoubleAfterGame || !s.interstitialAfterGame) a.log().warning("No ad mediation: the round has no ads");
    return;
  }
  if (!s.rewardedDoubleAfterGame) {
    s.rewardedDoubleAfterGame = ads->createRewarded(a.settings().text("adUnitAfterRoundRewarded"));
    s.rewardedDoubleAfterGame->load();
    a.log().info("Loading the after-round rewarded ad");
  }
  if (!s.interstitialAfterGame) {
    s.interstitialAfterGame = ads->createInterstitial(a.settings().text("adUnitAfterRoundInterstitial"));
    s.interstitialAfterGame->load();
    a.log().info("Loading the after-round interstitial ad");
  }
}

void TimerManager::start() {
  createAfterRoundUnits();

  const GameInfoTransfer& info = p_.gameInfoTransfer;
  if (info.isCompetitionGame) {
    p_.pauseButton.setActive(false);
    p_.endPanelButton.setActive(false);
    // An endless competition round gets no countdown, and its timer panel is left as the scene has
    // it.
    if (info.IsInfinite()) return;
  } else {
    if (info.animatedHero) placeAnimatedHero();
    p_.timerPanel.setActive(false);
    return;
  }
  p_.timerPanel.setActive(true);
  startTask(countdown());
}

// Puts a copy of the weekly hero in place of the built-in one. The mouse object itself stays
// active, because other components read its active state as the round still running; just its
// sprite and tail are hidden.
void TimerManager::placeAnimatedHero() {
  engine::GameObject* copy = engine::instantiate(app(), *p_.gameInfoTransfer.animatedHero, &p_.mouse);
  // Without a copy, the built-in sprite and tail stay visible, so the round still has a hero.
  if (!copy) return;
  copy->transform().localPosition = {0, 0};
  copy->transform().localRotation = 180;
  copy->transform().localScale = {0.7f, 0.7f};
  if (auto* renderer = p_.mouse.getComponent<engine::SpriteRenderer>()) renderer->setEnabled(false);
  p_.mouseTail.setActive(false);
}

void TimerManager::showEndPanel() {
  // The round is over: the hero leaves with it, so paws on the panel catch nothing and the
  // score stays what the panel credits.
  p_.mouse.setActive(false);
  p_.endPanel.setActive(true);
}

engine::Task TimerManager::countdown() {
  engine::App& a = app();
  // Whole seconds only: a duration of 60.9 counts down from 60. Below 1 the total is 0 and the
  // loop is skipped, so the division by total never meets a zero.
  const float total = static_cast<float>(static_cast<int>(p_.gameInfoTransfer.duration));
  time = total;
  float lastShown = total;
  bool first = true;
  while (time > 0) {
    // The first pass runs inside the start step; later passes follow fixed steps.
    time -= first ? a.time().deltaTime : a.time().fixedDeltaTime;
    first = false;
    // The fill is redrawn only after at least a millisecond has gone since the last redraw.
    if (lastShown - time >= 0.001f) {
      lastShown = time;
      // With 45 of 60 seconds left the fill is 0.75.
      p_.timer.fillAmount = std::max(0.f, time * 100 / total / 100);
    }
    // Leaves at once instead of waiting one more fixed step; time may end slightly below zero.
    if (time <= 0) break;
    co_await engine::fixedStep();
  }

  stopAllTasks();
  const int count = a.prefs().getInt(prefkeys::kPlayedFree, 0) + 1;
  nlohmann::ordered_json params = {{"number", std::to_string(count)}};
  services::analytics(a).reportEvent("start_count", params.dump());
  if (count == 10)
    services::analytics(a).reportEvent("GP_10thStart");
  else if (count == 8)
    services::analytics(a).reportEvent("GP_8thStart");
  a.prefs().setInt(prefkeys::kPlayedFree, count);
  p_.mouse.setActive(false);

  const std::string userId = a.prefs().getText(prefkeys::kUserId, "");
  // Without a user id there is nobody to submit for, so the menu opens without the leaderboard
  // flag.
  if (userId.empty()) {
    a.loadScene(scenenames::kMenuScene);
    co_return;
  }
  // Shared by the callback and the notice task, both of which can still need it after this
  // coroutine has finished and its locals are gone.
  auto sent = std::make_shared<bool>(false);
  // The callback ignores its argument, so the leaderboard flag and the return to the menu do not
  // depend on the result.
  startTask(SubmitScore(userId, [this, sent](bool) {
    *sent = true;
    app().prefs().setInt(prefkeys::kOpenLeaderBoardFlag, 1);
    app().loadScene(scenenames::kMenuScene);
  }));
  startTask(showSendingNotice(sent));
}

engine::Task TimerManager::showSendingNotice(std::shared_ptr<bool> sent) {
  // A quick reply never shows it; a slow one is not a frozen screen.
  co_await engine::seconds(0.5f);
  // Read after the wait, so a callback that ran within the half second keeps the notice hidden.
  if (!*sent) p_.sendingNotice.setActive(true);
}

engine::Task TimerManager::SubmitScore(std::string userId, std::function<void(bool)> callback) {
  return competition::submitScore(app(), serverUrl, &p_.catchesText, std::move(userId), std::move(callback), submitOptions);
}
