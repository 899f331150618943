#pragma once
// The shop view's rewarded coin offer: its button shows the shop rewarded unit, its label
// follows the unit's readiness ("watch" / "nope"), and each reward adds 49 coins.
#include <memory>

#include "engine/Localization.h"
#include "engine/Audio.h"
#include "engine/Object.h"
#include "engine/Ui.h"
#include "services/Ads.h"

class reward100Manager : public engine::Component {
  POUNCEO_COMPONENT(reward100Manager)
 public:
  static constexpr int kCoinsPerReward = 49;

  struct Parts {
    engine::UiLabel& allCoins;              // the menu's coin counter
    engine::UiLabel& allCoinsDynamicapnel;  // the shop view's
    // The process's shop rewarded unit, empty until the ad start-up has made it.
    const std::shared_ptr<services::RewardedAd>& shopUnit;
  };
  explicit reward100Manager(const Parts& parts) : parts_(parts) {}

  engine::SoundClipPtr coinSound;  // played when the coins are credited

  void start() override;
  void fixedUpdate() override;
  void onDestroy() override;

  void onClickRewarded100();
  void RewardedVideoAdRewardedEvent(const services::AdInfo& adInfo, const services::Reward& reward);

 private:
  // Registers the reward handler once the shop unit exists (the offer may start before it).
  void registerWithUnit();

  Parts parts_;
  engine::LocalizedText* tt = nullptr;  // this object's caption, found at start
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::weak_ptr<services::RewardedAd> registered_;
  int token_ = 0;
};
