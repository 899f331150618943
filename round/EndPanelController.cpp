/*
 * Turns the round's score text into coins, then decides whether the panel waits on an ad offer or
 * goes straight to its play-again state. The ad units belong to the session and can outlive the
 * panel, so handlers are added at start, removed on destruction and guarded by a shared flag in
 * between. Accepting the offer, declining it, closing an ad or failing to load one leads to
 * playAgain, either directly or through an ad's notice.
 */
#include "round/EndPanelController.h"

#include <charconv>
#include <string>

#include "engine/App.h"
#include "engine/Audio.h"
#include "engine/Prefs.h"
#include "core/GameSession.h"
#include "core/PrefKeys.h"
#include "core/SceneNames.h"
#include "services/Ads.h"
#include "services/Services.h"

namespace {

// Wraps a handler so that it runs only while the panel lives: the flag must still exist and still
// be true. Whatever arguments the event passes are dropped, so one wrapper fits events of
// different signatures.
template <class F>
auto guarded(const std::shared_ptr<bool>& alive, F fn) {
  return [weak = std::weak_ptr<bool>(alive), fn](auto&&...) {
    if (auto a = weak.lock(); a && *a) fn();
  };
}

}  // namespace

void EndPanelController::start() {
  engine::App& a = app();
  const std::string text = p_.catchesText.text();
  catches = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), catches);
  // The whole text must be a number. For "12a" from_chars succeeds with 12 but stops before the
  // end, so the end check rejects it and the count is put back to 0.
  if (text.empty() || ec != std::errc() || end != text.data() + text.size()) {
    catches = 0;
    a.log().warning("The score \"" + text + "\" is not a number; the round earns no coins");
  }
  addCoins(catches);
  p_.earned.setText(p_.catchesText.text());
  p_.audioSource.stop();

  const GameSession::Round& units = p_.session.round;
  if (auto r = units.rewardedDoubleAfterGame) {
    rewarded_ = r;
    closedToken_ = r->closed.add(guarded(alive_, [this] { onRewardedClosed(); }));
    rewardToken_ = r->rewardEarned.add(guarded(alive_, [this] { onRewardEarned(); }));
    std::weak_ptr<bool> weak = alive_;
    // This handler needs the error's message and code, which guarded would drop, so it checks the
    // flag itself.
    failedToken_ = r->loadFailed.add([this, weak](const services::AdError& e) {
      if (auto alive = weak.lock(); alive && *alive)
        onRewardedLoadFailed(e.message + " (code " + std::to_string(e.code) + ")");
    });
  }
  if (auto i = units.interstitialAfterGame) {
    interstitial_ = i;
    interstitialClosedToken_ = i->closed.add(guarded(alive_, [this] { onInterstitialClosed(); }));
  }
  // With a rewarded ad ready the panel stays on its offer until the player chooses; otherwise
  // there is nothing to offer and it moves on at once.
  if (units.rewardedDoubleAfterGame && units.rewardedDoubleAfterGame->isReady()) return;
  playAgain();
}

void EndPanelController::onDestroy() {
  *alive_ = false;
  // The panel holds the ads weakly, so a unit already released is skipped and its tokens need no
  // removal.
  if (auto r = rewarded_.lock()) {
    r->closed.remove(closedToken_);
    r->rewardEarned.remove(rewardToken_);
    r->loadFailed.remove(failedToken_);
  }
  if (auto i = interstitial_.lock()) i->closed.remove(interstitialClosedToken_);
}

// Without a stored coin balance nothing is credited, shown or played. A credit of 0 still
// refreshes the balance label, but silently.
void EndPanelController::addCoins(int coinnsToAdd) {
  engine::PrefsStore& prefs = app().prefs();
  if (!prefs.has(prefkeys::kCoins)) return;
  ::addCoins(prefs, coinnsToAdd);  // saturates
  p_.allCoins.setText(std::to_string(prefs.getInt(prefkeys::kCoins, 0)));
  if (coinSound && coinnsToAdd > 0) app().audio().play(*coinSound, false, 0.8f);
}

// May run twice for one ad, once for the reward and once for the close; the second run sets the
// same states again.
void EndPanelController::playAgain() {
  if (p_.x2OrNot.activeSelf()) p_.x2OrNot.setActive(false);
  p_.playAgainPanel.setActive(true);
  p_.particleSystem.setActive(true);
}

void EndPanelController::showRewardedAd() {
  auto& r = p_.session.round.rewardedDoubleAfterGame;
  if (r && r->isReady()) r->show();
}

void EndPanelController::noThanks() {
  engine::App& a = app();
  auto& i = p_.session.round.interstitialAfterGame;
  // Only an odd count shows the ad: 3 does, 4 does not. Once it is shown, the play-again state
  // waits for the closed notice.
  if (a.prefs().getInt(prefkeys::kPlayedFree, 0) % 2 != 0 && i && i->isReady()) {
    i->show();
    return;
  }
  playAgain();
}

void EndPanelController::reload() { app().loadScene(scenenames::kRoundScene); }

void EndPanelController::onRewardEarned() {
  // Comes on top of the credit made at start: 7 catches gave 7 coins then and add 14 here.
  addCoins(2 * catches);
  p_.earned.setText(std::to_string(2 * catches));
  services::secondAnalytics(app()).logEvent("Получили Х2 монет за просмотр рекламы");
  playAgain();
}

void EndPanelController::onRewardedClosed() {
  // A shown ad is spent, so the next one is requested now to give it time to load.
  if (auto& r = p_.session.round.rewardedDoubleAfterGame) r->load();
  playAgain();
}

void EndPanelController::onRewardedLoadFailed(const std::string& error) {
  app().log().error("Rewarded video failed to load: " + error);
  playAgain();
}

void EndPanelController::onInterstitialClosed() {
  if (auto& i = p_.session.round.interstitialAfterGame) i->load();
  playAgain();
}
