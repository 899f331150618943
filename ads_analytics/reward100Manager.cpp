/*
 * Credits coins for a watched rewarded video and keeps the offer's caption in step with whether
 * one can be shown. The handler is attached at start, or on a later fixed update once the shop
 * unit exists. A click shows a ready unit, whose reward event then leads to the credit, or asks an
 * unready one to load.
 */
#include "ads_analytics/reward100Manager.h"

#include <nlohmann/json.hpp>
#include <string>

#include "engine/App.h"
#include "engine/Audio.h"
#include "engine/Prefs.h"
#include "core/PrefKeys.h"
#include "services/Services.h"

void reward100Manager::registerWithUnit() {
  // A non-zero token means the handler is attached, so the repeated calls from fixedUpdate cannot
  // add a second one and pay twice.
  if (token_) return;
  auto unit = parts_.shopUnit;
  if (!unit) return;
  // The handler holds a raw this, so it checks the flag that onDestroy clears before touching the
  // component.
  std::weak_ptr<bool> alive = alive_;
  token_ = unit->rewardEarned.add([this, alive](const services::AdInfo& info, const services::Reward& reward) {
    if (auto a = alive.lock(); a && *a) RewardedVideoAdRewardedEvent(info, reward);
  });
  registered_ = unit;
}

void reward100Manager::start() {
  tt = getComponent<engine::LocalizedText>();
  registerWithUnit();
}

void reward100Manager::fixedUpdate() {
  registerWithUnit();
  if (!tt) return;
  auto unit = parts_.shopUnit;
  const bool ready = unit && unit->isReady();
  const char* desired = ready ? "watch" : "nope";
  const char* opposite = ready ? "nope" : "watch";
  // Acts only when the caption shows the other state, so setKey isn't called on every tick and a
  // third key is left alone.
  if (tt->key == opposite) tt->setKey(desired);
}

void reward100Manager::onDestroy() {
  *alive_ = false;
  if (auto unit = registered_.lock()) unit->rewardEarned.remove(token_);
  token_ = 0;
}

void reward100Manager::onClickRewarded100() {
  auto unit = parts_.shopUnit;
  if (unit && unit->isReady()) {
    unit->show();
    return;
  }
  app().log().warning("Rewarded video is not ready");
  if (unit) unit->load();
}

void reward100Manager::RewardedVideoAdRewardedEvent(const services::AdInfo&, const services::Reward&) {
  engine::App& a = app();
  engine::PrefsStore& prefs = a.prefs();
  if (prefs.has(prefkeys::kCoins)) {
    addCoins(prefs, kCoinsPerReward);  // saturates
    const nlohmann::ordered_json params = {{"coins_received", kCoinsPerReward}};
    services::analytics(a).reportEvent("Получили монеты за просмотр рекламы в магазине", params.dump());
    // Read back rather than computed, because a saturated credit can add less than the full
    // reward.
    const std::string text = std::to_string(prefs.getInt(prefkeys::kCoins, 0));
    parts_.allCoins.setText(text);
    parts_.allCoinsDynamicapnel.setText(text);
    if (coinSound) a.audio().play(*coinSound, false, 0.8f);
  }
  if (auto unit = parts_.shopUnit) unit->load();
}
