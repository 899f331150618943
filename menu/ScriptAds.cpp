// The menu controller's ad start-up, impression revenue and the endless-round rewarded ad.
#include <cstdio>
#include <memory>
#include <string>

#include "engine/App.h"
#include "engine/Prefs.h"
#include "core/PrefKeys.h"
#include "menu/Script.h"
#include "services/Ads.h"
#include "services/Services.h"

namespace {

// Lives beside a menu controller on its object: marks the controller alive for handlers
// that may outlive it, and removes its reward handler from the endless-round unit when the
// controller's object goes.
class ScriptAdHandlers : public engine::Component {
  POUNCEO_COMPONENT(ScriptAdHandlers)
 public:
  // Handlers hold this weakly and test it before touching the controller: an expired pointer and a
  // false value both mean the controller is gone.
  std::shared_ptr<bool> alive = std::make_shared<bool>(true);
  // Weak, so that this component does not keep an ad unit alive; the session holds the
  // endless-round unit.
  std::weak_ptr<services::RewardedAd> unit;
  // 0 stands for no handler registered.
  int rewardToken = 0;

  void onDestroy() override {
    *alive = false;
    // The unit outlives the menu, so a handler left behind would stay in its list after each menu.
    if (auto u = unit.lock()) u->rewardEarned.remove(rewardToken);
    rewardToken = 0;
  }
};

// Adds the component on first use and finds the same one afterwards, so a controller has a single
// alive flag and a single token.
ScriptAdHandlers& handlersOf(Script& script) {
  if (auto* h = script.getComponent<ScriptAdHandlers>()) return *h;
  return *script.gameObject().addComponent<ScriptAdHandlers>();
}

// Registers this controller's reward handler with the endless-round unit, once.
void attachInfiniteReward(Script& script, const std::shared_ptr<services::RewardedAd>& unit) {
  if (!unit) return;
  ScriptAdHandlers& h = handlersOf(script);
  // A second registration on the same unit would answer one reward twice and launch the round
  // twice.
  if (h.rewardToken && h.unit.lock() == unit) return;
  // Moving to another unit first drops the handler on the old one, since there is room for one
  // token.
  if (auto old = h.unit.lock()) old->rewardEarned.remove(h.rewardToken);
  std::weak_ptr<bool> alive = h.alive;
  Script* self = &script;
  h.unit = unit;
  h.rewardToken = unit->rewardEarned.add([self, alive](const services::AdInfo& info, const services::Reward& reward) {
    // `self` is a raw pointer and may dangle, so it is used only after the alive flag has been
    // confirmed.
    if (auto a = alive.lock(); a && *a) self->OnInfiniteGameRewardedAdCompleted(info, reward);
  });
}

void reportImpression(engine::App& app, const services::ImpressionData& data) {
  // An impression without a revenue figure is neither logged nor reported.
  if (!data.revenue) return;
  char revenue[64];
  // Four decimals for the log line alone, so 0.01234 prints as 0.0123; the record below keeps the
  // full amount.
  std::snprintf(revenue, sizeof revenue, "%.4f", *data.revenue);
  app.log().info("[Impression] Network: " + data.adNetwork + ", Revenue: $" + revenue + ", Precision: " +
                 data.precision + ", Placement: " + data.placement);
  services::AdRevenueRecord record;
  record.amount = *data.revenue;
  record.currency = "USD";
  record.adNetwork = data.adNetwork;
  record.adUnit = data.adUnit;
  record.placement = data.placement;
  record.precision = data.precision;
  services::analytics(app).reportAdRevenue(record);
  app.log().info("Ad revenue reported with all data.");
}

// The game-wide part of a successful start-up; `script` is the controller that asked for
// it, or nullptr when that controller is gone by the time the answer arrives.
void initSucceeded(engine::App& app, GameSession::Menu& s, Script* script, bool testSuite) {
  services::AdMediation* ads = services::adMediation(app);
  app.log().info("Ad mediation initialized");
  if (!ads) return;
  // Units are made only when the session has none, so they are shared by later menus.
  if (!s.infiniteRewarded) {
    s.infiniteRewarded = ads->createRewarded(app.settings().text("adUnitInfinite"));
    // Without a controller the unit is still made and loaded; a later menu takes it from the
    // session in ShowRewardedAdForInfiniteGame().
    if (script) {
      script->rewardedAd = s.infiniteRewarded;
      attachInfiniteReward(*script, s.infiniteRewarded);
    }
    s.infiniteRewarded->load();
  }
  if (!s.rewardedCoinsFromShop) {
    s.rewardedCoinsFromShop = ads->createRewarded(app.settings().text("adUnitShop"));
    s.rewardedCoinsFromShop->load();
    app.log().info("Loading the shop rewarded ad");
  }
  engine::App* appPtr = &app;
  // Captures the app and not the controller, because impressions go on arriving after the menu
  // scene has gone.
  ads->impression.add([appPtr](const services::ImpressionData& data) { reportImpression(*appPtr, data); });
  if (testSuite && services::isDevelopmentBuild(app)) {
    app.log().info("Launching the ad test suite");
    ads->launchTestSuite();
  }
}

void initFailed(engine::App& app, const services::AdsInitError& error) {
  services::AdMediation* ads = services::adMediation(app);
  // The mediation may be absent, so the messages have a plain name to fall back on.
  const std::string product = ads ? ads->productName() : "Ads";
  app.log().warning(product + " start-up failed: its servers are blocked or unavailable");
  app.log().warning("Error code " + std::to_string(error.code) + ": " + error.message);
  app.log().info("The ad network adapters are configured and will work once the servers are available");
  services::analytics(app).reportEvent(product + " Init Failed: " + std::to_string(error.code) + " - " +
                                       error.message);
}

}  // namespace

// Requests the ad start-up: consent and test metadata go in first, then the handlers, then
// initialize(). The result comes through initSuccess or initFailed, and firstFlag is cleared
// without waiting for it.
void Script::oneTimeInit() {
  engine::App& a = app();
  a.setScreenNeverSleeps(true);
  a.log().info("Ad mediation start-up begins");
  a.log().info(std::string("Internet reachable: ") + (services::device(a).internetReachable() ? "True" : "False"));

  services::AdMediation* ads = services::adMediation(a);
  const int consentValue = a.prefs().getInt(prefkeys::kGdprConsent, 1);
  // Has to come before initialize(), so that the start-up already runs under the owner's choice.
  if (ads) ads->setConsent(consentValue == 1);
  a.log().info("GDPR consent: " + std::to_string(consentValue));

  if (!ads) {
    a.log().warning("No ad mediation installed: the menu runs without ads");
    // Cleared here as well, or each later menu would try the start-up again.
    session().firstFlag = false;
    return;
  }
  // The switch counts only in a development build; the metadata must also be set before
  // initialize().
  const bool testSuite = enableTestSuite && services::isDevelopmentBuild(a);
  if (testSuite) {
    a.log().info("Enabling the ad test suite mode");
    ads->setMetaData("is_test_suite", "enable");
  }

  // The answer may come after this controller is gone (the player left the menu): the
  // process-wide part still runs then.
  std::weak_ptr<bool> alive = handlersOf(*this).alive;
  engine::App* appPtr = &a;
  Script* self = this;
  GameSession::Menu* kept = &session();  // outlives this controller
  // Registered before initialize(), so an answer that comes at once still finds its handler. A
  // living controller takes the answer itself and gets the reward handler attached; otherwise the
  // game-wide part runs with a null script.
  ads->initSuccess.add([appPtr, self, alive, kept, testSuite](const services::AdsConfiguration& config) {
    if (auto live = alive.lock(); live && *live)
      self->AdsInitSuccess(config);
    else
      initSucceeded(*appPtr, *kept, nullptr, testSuite);
  });
  // Failure handling needs nothing of the controller, so it captures just the app and no alive
  // flag.
  ads->initFailed.add([appPtr](const services::AdsInitError& error) { initFailed(*appPtr, error); });
  ads->initialize(a.settings().text("adAppKey"));
  ads->validateIntegration();
  // Marks the request, not its success: a failed start-up is not repeated by a later menu in this
  // process.
  session().firstFlag = false;
}

void Script::AdsInitSuccess(const services::AdsConfiguration&) {
  // Passes the raw switch; initSucceeded() tests for a development build itself.
  initSucceeded(app(), session(), this, enableTestSuite);
}

void Script::AdsInitFailed(const services::AdsInitError& error) { initFailed(app(), error); }

void Script::ImpressionSuccessEvent(const services::ImpressionData& data) { reportImpression(app(), data); }

void Script::ShowRewardedAdForInfiniteGame() {
  // Every later menu controller of the process reaches the unit the first one made.
  if (!rewardedAd) rewardedAd = session().infiniteRewarded;
  if (rewardedAd && rewardedAd->isReady()) {
    // Needed even for a unit that was ready long ago: an earlier controller's handler was removed
    // along with that controller. Attaching must precede show(), or the reward could go unheard.
    attachInfiniteReward(*this, rewardedAd);
    rewardedAd->show();
    return;
  }
  app().log().warning("Rewarded video is not ready");
  // Asks for an ad for the next try; nothing is shown this time and the round does not start.
  if (rewardedAd) rewardedAd->load();
}

void Script::OnInfiniteGameRewardedAdCompleted(const services::AdInfo&, const services::Reward&) {
  services::analytics(app()).reportEvent("Получили награду за просмотр рекламы для бесконечного режима");
  // The round starts on the reward, with whatever duration the descriptor holds.
  StartGameScene();
  // Loads the next ad into the same unit, which the session keeps for later menus.
  if (rewardedAd) rewardedAd->load();
}
