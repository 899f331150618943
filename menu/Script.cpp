#include "menu/Script.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <string>

#include "engine/App.h"
#include "engine/Localization.h"
#include "engine/Prefs.h"
#include "engine/Ui.h"
#include "engine/Url.h"
#include "engine/UiControls.h"
#include "menu/CompetitionSettings.h"
#include "core/GameAttributes.h"
#include "menu/OwnerPrefs.h"
#include "core/PrefKeys.h"
#include "core/SceneNames.h"
#include "services/Services.h"

namespace {

using scenenames::kMenuScene;
using scenenames::kRoundScene;
constexpr const char* kFeedbackSubject = "Pounceo App";

// An address the system opener may take as it is: http(s), no spaces or control characters.
bool isPlainWebAddress(const std::string& url) {
  if (!services::isOpenableAddress(url) || url.rfind("mailto:", 0) == 0) return false;
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7f) return false;
  return true;
}

// local@domain with characters that need no escaping inside a mailto address.
bool isPlainEmailAddress(const std::string& address) {
  const auto at = address.find('@');
  if (at == std::string::npos || at == 0 || at + 1 >= address.size() || address.find('@', at + 1) != std::string::npos)
    return false;
  for (size_t i = 0; i < address.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(address[i]);
    if (i == at) continue;
    const bool ok = std::isalnum(c) || c == '.' || c == '-' || (i < at && (c == '_' || c == '+'));
    if (!ok) return false;
  }
  return true;
}


}  // namespace

ScriptStatics& Script::statics() { return app().state<ScriptStatics>(); }

const std::string& Script::currentLanguage() {
  if (!localization) localization = &app().i18n();
  return localization->language();
}

void Script::awake() {
  app().setTargetFrameRate(60);
  if (!localization) localization = &app().i18n();
  if (app().prefs().getInt(prefkeys::kFirstTourCompleted, 0) != 1) {
    if (onboarding) onboarding->setActive(true);
    services::analytics(app()).reportEvent("Показан onboarding");
  } else if (onboarding) {
    onboarding->setActive(false);
  }
}

void Script::start() {
  app().setTargetFrameRate(60);
  ScriptStatics& s = statics();
  if (!s.firstFlag) {
    engine::GameObject* info = app().find("GameInfo");
    gameInfoTransferScript = info ? info->getComponent<GameInfoTransfer>() : nullptr;
    if (gameInfoTransferScript) {
      gameInfoTransferScript->isCompetitionGame = false;
      gameInfoTransferScript->duration = GameDuration::Sec30;
    } else {
      app().log().warning("Menu: no round descriptor named GameInfo");
    }
  }
  if (coinView) updateCoins();
  if (vibrationToggle) vibrationToggle->setIsOnWithoutNotify(app().prefs().getInt(prefkeys::kVibration, 0) == 1);
  setSliderValue();
  setUpButtons();
  showOwnerSettings();
  if (s.reopenSettings) {
    s.reopenSettings = false;
    if (settingsArea) settingsArea->setActive(true);
  }
  if (!s.firstFlag) return;
  // Nobody is told a consent that nobody gave: the ads start once the owner has answered.
  if (consentPrompt && !app().prefs().has(prefkeys::kGdprConsent)) {
    consentPrompt->setActive(true);
    app().log().info("Ad start-up waits for the owner's answer on personalised ads");
    return;
  }
  oneTimeInit();
}

void Script::consentAnswered() {
  showOwnerSettings();
  if (statics().firstFlag) oneTimeInit();
}

void Script::showOwnerSettings() {
  auto& prefs = app().prefs();
  if (soundEffectsToggle) soundEffectsToggle->setIsOnWithoutNotify(prefs.getInt(prefkeys::kSoundEffects, 1) != 0);
  if (musicSlider)
    musicSlider->setValueWithoutNotify(static_cast<float>(std::clamp(prefs.getInt(prefkeys::kMusicVolume, 100), 0, 100)) / 100.f);
  const std::string chosen = ownerprefs::chosenLanguage(app());
  const int row = chosen == "English" ? 1 : chosen == "Russian" ? 2 : 0;
  for (int i = 0; i < 3; ++i)
    if (languageToggles[i]) languageToggles[i]->setIsOnWithoutNotify(i == row);
  if (consentSetting)
    consentSetting->setText(app().i18n().translate(prefs.getInt(prefkeys::kGdprConsent, 1) == 1 ? "consent_setting_yes"
                                                                                               : "consent_setting_no"));
}

void Script::SetSoundEffects(bool isOn) {
  app().prefs().setInt(prefkeys::kSoundEffects, isOn ? 1 : 0);
  ownerprefs::applySound(app());
}

void Script::SetMusicVolume(float value) {
  app().prefs().setInt(prefkeys::kMusicVolume, static_cast<int>(std::lround(std::clamp(value, 0.f, 1.f) * 100)));
  ownerprefs::applySound(app());
}

void Script::SetLanguage(const std::string& language) {
  if (language == ownerprefs::chosenLanguage(app())) return;
  app().prefs().setText(prefkeys::kLanguage, language);
  ownerprefs::applyLanguage(app());
  app().log().info("Language: " + (language.empty() ? "the system's (" + app().i18n().language() + ")" : language));
  // Every text of the menu, computed ones included, is written again in the new language.
  statics().reopenSettings = true;
  app().loadScene(kMenuScene);
}

void Script::TogglePersonalisedAds() {
  const bool personalised = app().prefs().getInt(prefkeys::kGdprConsent, 1) == 1;
  app().prefs().setInt(prefkeys::kGdprConsent, personalised ? 0 : 1);
  app().log().info(std::string("Personalised ads: ") + (personalised ? "no" : "yes") + " from the next start");
  showOwnerSettings();
}

void Script::setUpButtons() {
  if (meowlingoButton) meowlingoButton->transform().localPosition = {-150, 190};
  if (app().activeSceneName() != kMenuScene) return;
  if (app().prefs().getInt(prefkeys::kInstaOpened, 0) == 1) return;
  engine::GameObject* button = currentLanguage() == "Russian" ? _tgButton : _igButton;
  if (button) button->setActive(true);
}

// ---- coins ----

void Script::updateCoins() {
  auto& prefs = app().prefs();
  std::string text = "0";
  if (!prefs.has(prefkeys::kCoins))
    prefs.setInt(prefkeys::kCoins, 0);
  else
    text = std::to_string(prefs.getInt(prefkeys::kCoins, 0));
  if (coinView) coinView->setText(text);
  if (allCoinsDynamicapnel) allCoinsDynamicapnel->setText(text);
}

void Script::addCoins(int coinnsToAdd) {
  if (!app().prefs().has(prefkeys::kCoins)) return;
  ::addCoins(app().prefs(), coinnsToAdd);
  updateCoins();
}

void Script::add100() { ::addCoins(app().prefs(), 100); }

void Script::Clear() {
  app().prefs().deleteAll();
  app().prefs().setInt(prefkeys::kCoins, 0);
  ownerprefs::applySound(app());
  showOwnerSettings();
  if (coinView) coinView->setText("0");
  if (allCoinsDynamicapnel) allCoinsDynamicapnel->setText("0");
}

// ---- before-round settings ----

void Script::setSliderValue() {
  float v = settingsSlider ? settingsSlider->value() : 0.5f;
  GameDuration duration;
  const char* event;
  bool infinite = false;
  if (v >= 0.75f) {
    v = 1;
    duration = GameDuration::Infinite;
    event = "Выбран режим бесконечности";
    infinite = true;
  } else if (v >= 0.25f) {
    v = 0.5f;
    duration = GameDuration::Sec30;
    event = "Выбран режим 30 секунд";
  } else {
    v = 0;
    duration = GameDuration::Sec10;
    event = "Выбран режим 10 секунд";
  }
  // Snapping must not re-enter through the slider's change notice.
  if (settingsSlider) settingsSlider->setValueWithoutNotify(v);
  if (gameInfoTransferScript) {
    gameInfoTransferScript->duration = duration;
    gameInfoTransferScript->isCompetitionGame = false;
  } else {
    app().log().warning("Menu: duration chosen without a round descriptor");
  }
  services::analytics(app()).reportEvent(event);
  SetCorrectButton(infinite);
}

void Script::SetCorrectButton(bool isInfinity) {
  const bool rewarded = isInfinity && currentLanguage() == "Russian";
  if (settingsPlayRewardButton) settingsPlayRewardButton->setActive(rewarded);
  if (settingsPlayButton) settingsPlayButton->setActive(!rewarded);
}

void Script::ShowSettingsBeforeRound(bool isShow) {
  if (!isShow) {
    if (settingsSlider) settingsSlider->setValueWithoutNotify(0.5f);
    if (vibrationToggle) vibrationToggle->setIsOnWithoutNotify(app().prefs().getInt(prefkeys::kVibration, 0) == 1);
  } else {
    services::analytics(app()).reportEvent("Показан экран настроек перед запускаом игры");
  }
  if (settingsPanel) settingsPanel->setActive(isShow);
}

void Script::SetVibration(bool isOn) { app().prefs().setInt(prefkeys::kVibration, isOn ? 1 : 0); }

// ---- game lists and shop view ----

void Script::SwitchGamesWeekly(bool isWeekly) {
  if (weeklyGamesCanvas) weeklyGamesCanvas->setActive(isWeekly);
  if (freeGamesCanvas) freeGamesCanvas->setActive(!isWeekly);
  // The header (coins, shop, settings) stays on both tabs.
  if (topCanvas) topCanvas->setActive(true);
  services::analytics(app()).reportEvent(isWeekly ? "#WeeklyGamesMenu" : "#StaticGamesMenu");
}

void Script::openShop() {
  if (ShopView) ShopView->setActive(true);
  if (canvasToOff) canvasToOff->setActive(false);
  if (canvasToOff2) canvasToOff2->setActive(false);
}

void Script::closeShopView() {
  if (app().prefs().has(prefkeys::kCoins)) {
    const std::string text = std::to_string(app().prefs().getInt(prefkeys::kCoins, 0));
    if (coinView) coinView->setText(text);
    if (allCoinsDynamicapnel) allCoinsDynamicapnel->setText(text);
  }
  if (ShopView) ShopView->setActive(false);
  if (canvasToOff2) canvasToOff2->setActive(true);
  if (canvasToOff) canvasToOff->setActive(true);
  services::analytics(app()).reportEvent("Закрыли магазин");
  services::secondAnalytics(app()).logEvent("CloseShopView");
}

// ---- launches ----

void Script::startTileScene(GameAttributes& gameAttributes) {
  if (gameInfoTransferScript) {
    gameInfoTransferScript->gameSound = gameAttributes.gameSound;
    gameInfoTransferScript->background = gameAttributes.background;
    gameInfoTransferScript->hero = gameAttributes.hero;
    gameInfoTransferScript->gameName = gameAttributes.gameName;
    gameInfoTransferScript->animatedHero.reset();
  }
  services::analytics(app()).reportEvent("Запуск плиточной игры");
  app().loadScene(kRoundScene);
}

void Script::PrepareCompetitionSettings(CompetitionSettings& competitionSettings) {
  if (!gameInfoTransferScript) return;
  gameInfoTransferScript->gameSound = competitionSettings.gameSound;
  gameInfoTransferScript->background = competitionSettings.background;
  gameInfoTransferScript->hero = competitionSettings.hero;
  gameInfoTransferScript->isCompetitionGame = true;
  gameInfoTransferScript->animatedHero.reset();
}

void Script::StartCompetitionGame() {
  if (gameInfoTransferScript) {
    gameInfoTransferScript->duration = GameDuration::Sec30;
    gameInfoTransferScript->isCompetitionGame = true;
    gameInfoTransferScript->gameName = "cheese";
    gameInfoTransferScript->animatedHero.reset();
  }
  app().loadScene(kRoundScene);
}

void Script::StartGameScene() {
  if (gameInfoTransferScript) gameInfoTransferScript->animatedHero.reset();
  services::analytics(app()).reportEvent("#StartGame");
  app().loadScene(kRoundScene);
}

// ---- links, e-mail, sharing ----

void Script::OpenCrossPromoPanel() {
  if (crossPromoPanel) crossPromoPanel->setActive(true);
}

void Script::openAddressSetting(const char* settingKey) {
  const std::string url = app().settings().text(settingKey);
  if (!services::device(app()).openUrl(url)) app().log().warning(std::string("Could not open the address of ") + settingKey);
}

namespace {
bool checkAddress(engine::App& app, const char* settingKey) {
  if (isPlainWebAddress(app.settings().text(settingKey))) return true;
  app.log().warning(std::string("The setting ") + settingKey + " is empty or not a web address; nothing opened");
  return false;
}
}  // namespace

void Script::openMeowlingo() {
  if (!checkAddress(app(), "meowlingoUrl")) return;
  services::analytics(app()).reportEvent("Перешли на Meowlingo");
  openAddressSetting("meowlingoUrl");
}

void Script::openTailchase() {
  if (!checkAddress(app(), "tailchaseUrl")) return;
  services::analytics(app()).reportEvent("Перешли на Tailchase");
  openAddressSetting("tailchaseUrl");
}

void Script::openFluffbuddy() {
  if (!checkAddress(app(), "fluffbuddyUrl")) return;
  services::analytics(app()).reportEvent("Перешли на Fluffbuddy");
  openAddressSetting("fluffbuddyUrl");
}

void Script::socialVisit(engine::GameObject* button, const char* event, const char* settingKey) {
  if (!checkAddress(app(), settingKey)) return;
  app().prefs().setInt(prefkeys::kInstaOpened, 1);
  if (button) button->setActive(false);
  addCoins(70);
  services::analytics(app()).reportEvent(event);
  openAddressSetting(settingKey);
}

void Script::openInstagramPage(engine::GameObject* igbutton) { socialVisit(igbutton, "Open Instagram", "instagramUrl"); }

void Script::openTelegramPage(engine::GameObject* telegramButton) {
  socialVisit(telegramButton, "Open Telegram", "telegramUrl");
}

void Script::SendEmail() {
  const std::string address = app().settings().text("feedbackEmail");
  if (!isPlainEmailAddress(address)) {
    app().log().warning("The setting feedbackEmail is empty or not a plain e-mail address; no e-mail opened");
    return;
  }
  app().prefs().setInt(prefkeys::kRated, 1);
  const std::string url = "mailto:" + address + "?subject=" + engine::percentEncode(kFeedbackSubject);
  if (!services::device(app()).openUrl(url)) app().log().warning("Could not open the feedback e-mail");
}

void Script::OpenPrivacyPolicy() {
  if (!checkAddress(app(), "privacyUrl")) return;
  openAddressSetting("privacyUrl");
}

void Script::ShareAppClick() { startTask(shareTask()); }

engine::Task Script::shareTask() {
  co_await engine::endOfFrame();
  services::device(app()).share(app().i18n().translate("shareText"));
  services::analytics(app()).reportEvent("App Shared");
}

void Script::onApplicationQuit() {
  app().prefs().setInt(prefkeys::kRated, 0);
  app().log().info("Exit");
}
