#pragma once
// The shop view's rewarded coin offer: its button shows the shop rewarded unit, its label
// follows the unit's readiness ("watch" / "nope"), and each reward adds 49 coins.
#include <memory>

#include "engine/Localization.h"
#include "engine/Audio.h"
#include "engine/Object.h"
#include "engine/Ui.h"
#include "services/Ads.h"

struct GameSession;

class reward100Manager : public engine::Component {
  POUNCEO_COMPONENT(reward100Manager)
 public:
  static constexpr int kCoinsPerReward = 49;

  // The shop rewarded unit is the session's (the menu's ad start-up makes it).
  explicit reward100Manager(GameSession& session) : session_(session) {}

  engine::UiLabel* allCoins = nullptr;
  engine::UiLabel* allCoinsDynamicapnel = nullptr;
  engine::SoundClipPtr coinSound;  // played when the coins are credited
  engine::LocalizedText* tt = nullptr;

  void start() override;
  void fixedUpdate() override;
  void onDestroy() override;

  void onClickRewarded100();
  void RewardedVideoAdRewardedEvent(const services::AdInfo& adInfo, const services::Reward& reward);

 private:
  std::shared_ptr<services::RewardedAd> shopUnit();
  // Registers the reward handler once the shop unit exists (the offer may start before it).
  void registerWithUnit();

  GameSession& session_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::weak_ptr<services::RewardedAd> registered_;
  int token_ = 0;
};
