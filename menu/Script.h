#pragma once
// The menu controller: onboarding cover, coin balance, duration control, vibration switch,
// game-list tabs, shop view, round launches, the menu's small services (links, e-mail,
// sharing, social pages) and the once-per-process ad start-up (bodies in ScriptAds.cpp).
#include <array>
#include <functional>
#include <memory>
#include <string>

#include "engine/Object.h"
#include "engine/Task.h"
#include "core/GameInfoTransfer.h"
#include "core/GameSession.h"
#include "services/Ads.h"

namespace engine {
class UiLabel;
class UiToggle;
class UiSlider;
}  // namespace engine

class GameAttributes;
class CompetitionSettings;

class Script : public engine::Component {
  POUNCEO_COMPONENT(Script)
 public:
  // What the menu screen built for the controller; it all lives as long as the menu scene.
  struct Parts {
    GameInfoTransfer& gameInfoTransferScript;  // the persistent round descriptor
    engine::GameObject& onboarding;            // the first-run cover
    // Layers: the header (coins, shop, settings), the tabs with the game lists, and each list.
    engine::GameObject& topCanvas;
    engine::GameObject& canvasToOff;   // hidden while the shop view shows
    engine::GameObject& canvasToOff2;  // likewise
    engine::GameObject& freeGamesCanvas;
    engine::GameObject& weeklyGamesCanvas;
    // Header: the coin balance and the social buttons (one shows while the reward is unclaimed).
    engine::UiLabel& coinView;
    engine::GameObject& _igButton;
    engine::GameObject& _tgButton;
    engine::GameObject& meowlingoButton;
    // The shop view and its balance.
    engine::GameObject& ShopView;
    engine::UiLabel& allCoinsDynamicapnel;
    // The before-round settings.
    engine::GameObject& settingsPanel;
    engine::UiSlider& settingsSlider;
    engine::UiToggle& vibrationToggle;
    engine::GameObject& settingsPlayButton;
    engine::GameObject& settingsPlayRewardButton;
    engine::GameObject& crossPromoPanel;
    // The first-run question on personalised ads; while it waits for its answer the ad start-up
    // waits too.
    engine::GameObject& consentPrompt;
    // The settings area, its cache caption and the confirmation before the package cache is emptied.
    engine::GameObject& settingsArea;
    engine::UiLabel& ClearCacheText;
    engine::GameObject& clearCachePrompt;
    engine::UiLabel& clearCacheQuestion;
    // The settings area's own controls (set from the preferences when the menu starts).
    engine::UiToggle& soundEffectsToggle;
    engine::UiSlider& musicSlider;
    std::array<std::reference_wrapper<engine::UiToggle>, 3> languageToggles;  // the system's, English, Russian
    engine::UiLabel& consentSetting;
  };

  // `session` keeps what the menu controller holds for the whole game (firstFlag, its ad units).
  Script(GameSession& session, const Parts& parts) : session_(session), parts_(parts) {}

  // Ad start-up and the endless-round rewarded ad (ScriptAds.cpp).
  bool enableTestSuite = false;
  std::shared_ptr<services::RewardedAd> rewardedAd;
  void oneTimeInit();
  void AdsInitSuccess(const services::AdsConfiguration&);
  void AdsInitFailed(const services::AdsInitError&);
  void ImpressionSuccessEvent(const services::ImpressionData&);
  void ShowRewardedAdForInfiniteGame();
  void OnInfiniteGameRewardedAdCompleted(const services::AdInfo&, const services::Reward&);

  // What the menu controller keeps for the whole game (firstFlag, its ad units).
  GameSession::Menu& session() { return session_.menu; }

  void awake() override;
  void start() override;
  void onApplicationQuit() override;

  // Coins.
  void updateCoins();
  void addCoins(int coinnsToAdd);
  void add100();
  void Clear();

  // Before-round settings.
  void setSliderValue();
  void SetCorrectButton(bool isInfinity);
  void ShowSettingsBeforeRound(bool isShow);
  void SetVibration(bool isOn);

  // The settings area: sound, music, language and personalised ads.
  void SetSoundEffects(bool isOn);
  void SetMusicVolume(float value);  // 0 to 1
  // "" for the system's language, "English" or "Russian": stored, then the menu is built again
  // in that language with the settings area open.
  void SetLanguage(const std::string& language);
  void TogglePersonalisedAds();
  void consentAnswered();

  // Game lists and shop view.
  void SwitchGamesWeekly(bool isWeekly);
  void openShop();
  void closeShopView();

  // Launches.
  void startTileScene(GameAttributes& gameAttributes);
  void PrepareCompetitionSettings(CompetitionSettings& competitionSettings);
  void StartCompetitionGame();
  void StartGameScene();

  // Links, e-mail, sharing.
  void OpenCrossPromoPanel();
  void openMeowlingo();
  void openTailchase();
  void openFluffbuddy();
  void openInstagramPage(engine::GameObject& igbutton);
  void openTelegramPage(engine::GameObject& telegramButton);
  void SendEmail();
  void OpenPrivacyPolicy();
  void ShareAppClick();
  // Cache caption and clearing (ScriptCache.cpp).
  void UpdateCacheSizeText();
  void ClearPackageCache();
  // Asks first, on the confirmation panel.
  void AskClearPackageCache();

 private:
  GameSession& session_;
  Parts parts_;

  void setUpButtons();
  void showOwnerSettings();
  void socialVisit(engine::GameObject& button, const char* event, const char* settingKey);
  void openAddressSetting(const char* settingKey);
  const std::string& currentLanguage();
  engine::Task shareTask();
};
