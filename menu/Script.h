#pragma once
// The menu controller: onboarding cover, coin balance, duration control, vibration switch,
// game-list tabs, shop view, round launches, the menu's small services (links, e-mail,
// sharing, social pages) and the once-per-process ad start-up (bodies in ScriptAds.cpp).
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
class Localization;
}  // namespace engine

class GameAttributes;
class CompetitionSettings;

class Script : public engine::Component {
  POUNCEO_COMPONENT(Script)
 public:
  // `session` keeps what the menu controller holds for the whole game (firstFlag, its ad units).
  explicit Script(GameSession& session) : session_(session) {}

  // Scene references (may be empty where the code tests them).
  engine::UiToggle* vibrationToggle = nullptr;
  engine::GameObject* _igButton = nullptr;
  engine::GameObject* _tgButton = nullptr;
  engine::GameObject* meowlingoButton = nullptr;
  engine::GameObject* onboarding = nullptr;
  engine::GameObject* settingsPanel = nullptr;
  engine::GameObject* settingsPlayButton = nullptr;
  engine::GameObject* settingsPlayRewardButton = nullptr;
  engine::UiLabel* coinView = nullptr;
  engine::UiLabel* allCoinsDynamicapnel = nullptr;
  engine::GameObject* ShopView = nullptr;
  engine::GameObject* canvasToOff = nullptr;
  engine::GameObject* canvasToOff2 = nullptr;
  engine::GameObject* freeGamesCanvas = nullptr;
  engine::GameObject* weeklyGamesCanvas = nullptr;
  engine::GameObject* topCanvas = nullptr;
  engine::UiSlider* settingsSlider = nullptr;
  engine::Localization* localization = nullptr;  // set from app.i18n() when left empty
  engine::UiLabel* ClearCacheText = nullptr;
  engine::GameObject* crossPromoPanel = nullptr;
  // The first-run question on personalised ads; while it waits for its answer the ad start-up
  // waits too. The settings area, and its confirmation before the package cache is emptied.
  engine::GameObject* consentPrompt = nullptr;
  engine::GameObject* settingsArea = nullptr;
  engine::GameObject* clearCachePrompt = nullptr;
  engine::UiLabel* clearCacheQuestion = nullptr;
  // The settings area's own controls (set from the preferences when the menu starts).
  engine::UiToggle* soundEffectsToggle = nullptr;
  engine::UiSlider* musicSlider = nullptr;
  engine::UiToggle* languageToggles[3] = {};  // the system's, English, Russian
  engine::UiLabel* consentSetting = nullptr;

  // Ad start-up and the endless-round rewarded ad (ScriptAds.cpp).
  bool enableTestSuite = false;
  GameInfoTransfer* gameInfoTransferScript = nullptr;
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
  void openInstagramPage(engine::GameObject* igbutton);
  void openTelegramPage(engine::GameObject* telegramButton);
  void SendEmail();
  void OpenPrivacyPolicy();
  void ShareAppClick();
  // Cache caption and clearing (ScriptCache.cpp).
  void UpdateCacheSizeText();
  void ClearPackageCache();
  // Asks first (the confirmation panel) where the menu has one.
  void AskClearPackageCache();

 private:
  void setUpButtons();
  void showOwnerSettings();
  void socialVisit(engine::GameObject* button, const char* event, const char* settingKey);
  void openAddressSetting(const char* settingKey);
  const std::string& currentLanguage();
  engine::Task shareTask();
  GameSession& session_;
};
