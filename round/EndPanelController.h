#pragma once
// The end-of-round panel: credits one coin per catch when it opens, offers twice the catches
// for a rewarded ad, shows an interstitial on declining after an odd count of timed rounds,
// and ends in its play-again state.
#include <cstdint>
#include <memory>

#include "engine/Audio.h"
#include "engine/Object.h"
#include "engine/Ui.h"

struct GameSession;
namespace services {
class RewardedAd;
class InterstitialAd;
}  // namespace services

class EndPanelController : public engine::Component {
  POUNCEO_COMPONENT(EndPanelController)
 public:
  struct Parts {
    engine::UiLabel& catchesText;  // the round's score
    engine::UiLabel& earned;
    engine::UiLabel& allCoins;
    engine::GameObject& x2OrNot;   // the rewarded-ad offer
    engine::GameObject& playAgainPanel;
    engine::GameObject& particleSystem;
    engine::SoundSource& audioSource;  // the hero's loop, stopped when the panel opens
    GameSession& session;              // holds the after-round ad units
  };
  explicit EndPanelController(Parts parts) : p_(parts) {}

  int32_t catches = 0;
  engine::SoundClipPtr coinSound;  // played whenever coins are credited

  void start() override;
  void onDestroy() override;

  void showRewardedAd();
  void noThanks();
  void reload();
  void addCoins(int coinnsToAdd);

 private:
  void playAgain();
  void onRewardEarned();
  void onRewardedClosed();
  void onRewardedLoadFailed(const std::string& error);
  void onInterstitialClosed();

  Parts p_;
  // Handlers check this, so a notice that outlives the panel reaches nothing.
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
  std::weak_ptr<services::RewardedAd> rewarded_;
  std::weak_ptr<services::InterstitialAd> interstitial_;
  int rewardToken_ = 0, closedToken_ = 0, failedToken_ = 0, interstitialClosedToken_ = 0;
};
