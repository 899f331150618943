#pragma once
// What the game keeps from its start to its end, across every scene: the menu's first-start
// flag and its ad units, and the round's after-round ad units. One per App (a new App is a new
// process); the screens hand it to the components that use it.
#include <memory>

namespace services {
class RewardedAd;
class InterstitialAd;
}  // namespace services

struct GameSession {
  // The menu controller's.
  struct Menu {
    bool firstFlag = true;  // until the first menu start has run the ad start-up
    std::shared_ptr<services::RewardedAd> rewardedCoinsFromShop;
    std::shared_ptr<services::RewardedAd> infiniteRewarded;
    bool reopenSettings = false;  // the menu was rebuilt in a new language from the settings area
  };
  // The round controller's: made by the first round scene, kept for the rest of the game.
  struct Round {
    std::shared_ptr<services::RewardedAd> rewardedDoubleAfterGame;
    std::shared_ptr<services::InterstitialAd> interstitialAfterGame;
  };

  Menu menu;
  Round round;
};
