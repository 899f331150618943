/*
 * Runs the menu scene: it shows stored preferences in the menu's controls, stores the player's
 * changes, and fills the round descriptor before loading the round scene. awake() decides on the
 * onboarding cover; start() then resets the descriptor after a round, refreshes the labels and
 * switches, and begins the ad start-up unless the consent question still needs an answer. State
 * that must outlive the scene, such as firstFlag and reopenSettings, sits in the session, because
 * a language change or a round replaces the menu. Stored values are shown without change notices,
 * so that showing them does not count as a choice by the player. Links pass an address check
 * before an event, a reward or an opening.
 */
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
// Goes through percentEncode() in SendEmail(), as the space cannot stand raw in a link.
constexpr const char* kFeedbackSubject = "Pounceo App";

// An address the system opener may take as it is: http(s), no spaces or control characters.
bool isPlainWebAddress(const std::string& url) {
  // Refuses mailto: even where the shared check accepts it; SendEmail() builds that kind of link
  // itself.
  if (!services::isOpenableAddress(url) || url.rfind("mailto:", 0) == 0) return false;
  // Read as unsigned so that bytes of non-ASCII text, 0x80 and up, do not turn negative and fall
  // under the 0x20 limit.
  for (unsigned char c : url)
    if (c <= 0x20 || c == 0x7f) return false;
  return true;
}

// local@domain with characters that need no escaping inside a mailto address.
bool isPlainEmailAddress(const std::string& address) {
  const auto at = address.find('@');
  // There must be exactly one @ with text on both sides: "a@" fails because at + 1 is 2, the whole
  // length.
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

// The language in effect, while ownerprefs::chosenLanguage() gives the stored choice, which may be
// "" for the system's.
const std::string& Script::currentLanguage() { return app().i18n().language(); }

void Script::awake() {
  app().setTargetFrameRate(60);
  // A missing key reads as 0, so a fresh install gets the cover, and so does the first menu after
  // Clear().
  if (app().prefs().getInt(prefkeys::kFirstTourCompleted, 0) != 1) {
    parts_.onboarding.setActive(true);
    services::analytics(app()).reportEvent("Показан onboarding");
  } else {
    parts_.onboarding.setActive(false);
  }
}

void Script::start() {
  app().setTargetFrameRate(60);
  // firstFlag stays true until oneTimeInit() has run, so a menu opened again with the consent
  // question unanswered still asks it.
  GameSession::Menu& s = session();
  if (!s.firstFlag) {
    // Back from a round: the descriptor persists, and the menu opens on a plain 30-second round.
    parts_.gameInfoTransferScript.isCompetitionGame = false;
    parts_.gameInfoTransferScript.duration = GameDuration::Sec30;
  }
  updateCoins();
  parts_.vibrationToggle.setIsOnWithoutNotify(app().prefs().getInt(prefkeys::kVibration, 0) == 1);
  // Snaps the slider where it stands and writes the matching duration into the descriptor, which
  // therefore follows the slider from here on, not the reset above.
  setSliderValue();
  setUpButtons();
  showOwnerSettings();
  // Set by SetLanguage() just before it reloads the menu, and cleared here so that one language
  // change reopens the area once.
  if (s.reopenSettings) {
    s.reopenSettings = false;
    parts_.settingsArea.setActive(true);
  }
  // Later menus of the same process stop here, since the ad start-up has already been requested.
  if (!s.firstFlag) return;
  // Nobody is told a consent that nobody gave: the ads start once the owner has answered.
  if (!app().prefs().has(prefkeys::kGdprConsent)) {
    parts_.consentPrompt.setActive(true);
    app().log().info("Ad start-up waits for the owner's answer on personalised ads");
    // firstFlag is still true at this point; consentAnswered() picks up the start-up from here.
    return;
  }
  oneTimeInit();
}

// The answer must be in the preferences before this call: oneTimeInit() reads it from there and
// takes a missing one as 1. The firstFlag test keeps a second start-up from being requested.
void Script::consentAnswered() {
  showOwnerSettings();
  if (session().firstFlag) oneTimeInit();
}

void Script::showOwnerSettings() {
  auto& prefs = app().prefs();
  parts_.soundEffectsToggle.setIsOnWithoutNotify(prefs.getInt(prefkeys::kSoundEffects, 1) != 0);
  // Volume is stored as a whole percentage and shown on a 0 to 1 slider, so 70 becomes 0.7. Stored
  // values outside 0 to 100 are pulled to the nearer end.
  parts_.musicSlider.setValueWithoutNotify(static_cast<float>(std::clamp(prefs.getInt(prefkeys::kMusicVolume, 100), 0, 100)) /
                                           100.f);
  const std::string chosen = ownerprefs::chosenLanguage(app());
  // Rows follow the order of languageToggles: the system's, English, Russian. An unknown stored
  // value falls to row 0.
  const int row = chosen == "English" ? 1 : chosen == "Russian" ? 2 : 0;
  for (int i = 0; i < 3; ++i) parts_.languageToggles[static_cast<size_t>(i)].get().setIsOnWithoutNotify(i == row);
  // A missing answer reads as 1, the same default as in TogglePersonalisedAds() and oneTimeInit();
  // the three must change together or the caption and the ads would disagree.
  parts_.consentSetting.setText(app().i18n().translate(prefs.getInt(prefkeys::kGdprConsent, 1) == 1 ? "consent_setting_yes"
                                                                                                  : "consent_setting_no"));
}

void Script::SetSoundEffects(bool isOn) {
  // Stored first, because applySound() is handed no value, just the app.
  app().prefs().setInt(prefkeys::kSoundEffects, isOn ? 1 : 0);
  ownerprefs::applySound(app());
}

void Script::SetMusicVolume(float value) {
  // Rounded to the nearest percent: 0.456 is stored as 46, where a plain cast would give 45.
  app().prefs().setInt(prefkeys::kMusicVolume, static_cast<int>(std::lround(std::clamp(value, 0.f, 1.f) * 100)));
  ownerprefs::applySound(app());
}

void Script::SetLanguage(const std::string& language) {
  // Picking the language already chosen must not reload the whole menu.
  if (language == ownerprefs::chosenLanguage(app())) return;
  app().prefs().setText(prefkeys::kLanguage, language);
  ownerprefs::applyLanguage(app());
  app().log().info("Language: " + (language.empty() ? "the system's (" + app().i18n().language() + ")" : language));
  // Every text of the menu, computed ones included, is written again in the new language.
  session().reopenSettings = true;
  // Replaces this scene, so the choice and the reopen mark have to be stored before it.
  app().loadScene(kMenuScene);
}

void Script::TogglePersonalisedAds() {
  const bool personalised = app().prefs().getInt(prefkeys::kGdprConsent, 1) == 1;
  // Just stored: the mediation is told the consent in oneTimeInit(), so once that has run a change
  // waits for the next process.
  app().prefs().setInt(prefkeys::kGdprConsent, personalised ? 0 : 1);
  app().log().info(std::string("Personalised ads: ") + (personalised ? "no" : "yes") + " from the next start");
  showOwnerSettings();
}

void Script::setUpButtons() {
  parts_.meowlingoButton.transform().localPosition = {-150, 190};
  if (app().activeSceneName() != kMenuScene) return;
  // Both social pages share this mark, so claiming one reward hides the two buttons in later
  // menus.
  if (app().prefs().getInt(prefkeys::kInstaOpened, 0) == 1) return;
  (currentLanguage() == "Russian" ? parts_._tgButton : parts_._igButton).setActive(true);
}

// ---- coins ----

void Script::updateCoins() {
  auto& prefs = app().prefs();
  std::string text = "0";
  // Creating the key at 0 matters beyond the label: addCoins() does nothing while the key is
  // missing.
  if (!prefs.has(prefkeys::kCoins))
    prefs.setInt(prefkeys::kCoins, 0);
  else
    text = std::to_string(prefs.getInt(prefkeys::kCoins, 0));
  parts_.coinView.setText(text);
  parts_.allCoinsDynamicapnel.setText(text);
}

void Script::addCoins(int coinnsToAdd) {
  if (!app().prefs().has(prefkeys::kCoins)) return;
  ::addCoins(app().prefs(), coinnsToAdd);
  updateCoins();
}

// The leading :: picks the free function that works on the preferences; without it the member of
// the same name would hide it. The labels are left as they are.
void Script::add100() { ::addCoins(app().prefs(), 100); }

// Wipes the consent answer, the onboarding mark and the claimed social reward along with the rest.
// The coin key is put back at once so that addCoins() keeps working, and sound and settings are
// redrawn from their defaults.
void Script::Clear() {
  app().prefs().deleteAll();
  app().prefs().setInt(prefkeys::kCoins, 0);
  ownerprefs::applySound(app());
  showOwnerSettings();
  parts_.coinView.setText("0");
  parts_.allCoinsDynamicapnel.setText("0");
}

// ---- before-round settings ----

void Script::setSliderValue() {
  // Three stops with limits halfway between them: 0.6 snaps to 0.5 and gives 30 seconds, 0.8 snaps
  // to 1 and gives the endless round, 0.1 snaps to 0 and gives 10 seconds.
  float v = parts_.settingsSlider.value();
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
  parts_.settingsSlider.setValueWithoutNotify(v);
  parts_.gameInfoTransferScript.duration = duration;
  parts_.gameInfoTransferScript.isCompetitionGame = false;
  services::analytics(app()).reportEvent(event);
  SetCorrectButton(infinite);
}

void Script::SetCorrectButton(bool isInfinity) {
  // Exactly one of the two play buttons shows. The endless round goes through the rewarded button
  // in Russian and starts plainly in other languages.
  const bool rewarded = isInfinity && currentLanguage() == "Russian";
  parts_.settingsPlayRewardButton.setActive(rewarded);
  parts_.settingsPlayButton.setActive(!rewarded);
}

void Script::ShowSettingsBeforeRound(bool isShow) {
  if (!isShow) {
    parts_.settingsSlider.setValueWithoutNotify(0.5f);
    parts_.vibrationToggle.setIsOnWithoutNotify(app().prefs().getInt(prefkeys::kVibration, 0) == 1);
  } else {
    services::analytics(app()).reportEvent("Показан экран настроек перед запускаом игры");
  }
  parts_.settingsPanel.setActive(isShow);
}

void Script::SetVibration(bool isOn) { app().prefs().setInt(prefkeys::kVibration, isOn ? 1 : 0); }

// ---- game lists and shop view ----

void Script::SwitchGamesWeekly(bool isWeekly) {
  parts_.weeklyGamesCanvas.setActive(isWeekly);
  // The two lists are exclusive, so both lines take the same flag, one of them negated.
  parts_.freeGamesCanvas.setActive(!isWeekly);
  // The header (coins, shop, settings) stays on both tabs.
  parts_.topCanvas.setActive(true);
  services::analytics(app()).reportEvent(isWeekly ? "#WeeklyGamesMenu" : "#StaticGamesMenu");
}

void Script::openShop() {
  parts_.ShopView.setActive(true);
  parts_.canvasToOff.setActive(false);
  parts_.canvasToOff2.setActive(false);
}

void Script::closeShopView() {
  // Reads the balance again, as it may have changed while the shop covered the header. Without the
  // key both labels stay as they were.
  if (app().prefs().has(prefkeys::kCoins)) {
    const std::string text = std::to_string(app().prefs().getInt(prefkeys::kCoins, 0));
    parts_.coinView.setText(text);
    parts_.allCoinsDynamicapnel.setText(text);
  }
  parts_.ShopView.setActive(false);
  parts_.canvasToOff2.setActive(true);
  parts_.canvasToOff.setActive(true);
  services::analytics(app()).reportEvent("Закрыли магазин");
  services::secondAnalytics(app()).logEvent("CloseShopView");
}

// ---- launches ----

void Script::startTileScene(GameAttributes& gameAttributes) {
  GameInfoTransfer& info = parts_.gameInfoTransferScript;
  info.gameSound = gameAttributes.gameSound;
  info.background = gameAttributes.background;
  info.hero = gameAttributes.hero;
  info.gameName = gameAttributes.gameName;
  // The descriptor outlives the scene, so an animated hero from an earlier launch would otherwise
  // carry over into this round. The duration is left as the slider set it.
  info.animatedHero.reset();
  services::analytics(app()).reportEvent("Запуск плиточной игры");
  app().loadScene(kRoundScene);
}

// Fills the descriptor without launching. StartCompetitionGame() adds the duration and the game
// name but no sound, background or hero, so it relies on those being here already.
void Script::PrepareCompetitionSettings(CompetitionSettings& competitionSettings) {
  GameInfoTransfer& info = parts_.gameInfoTransferScript;
  info.gameSound = competitionSettings.gameSound;
  info.background = competitionSettings.background;
  info.hero = competitionSettings.hero;
  info.isCompetitionGame = true;
  info.animatedHero.reset();
}

void Script::StartCompetitionGame() {
  GameInfoTransfer& info = parts_.gameInfoTransferScript;
  // A competition round lasts 30 seconds whatever the slider says.
  info.duration = GameDuration::Sec30;
  info.isCompetitionGame = true;
  info.gameName = "cheese";
  info.animatedHero.reset();
  app().loadScene(kRoundScene);
}

// Launches with the descriptor as it stands, apart from the animated hero; the endless-round
// reward handler ends here too.
void Script::StartGameScene() {
  parts_.gameInfoTransferScript.animatedHero.reset();
  services::analytics(app()).reportEvent("#StartGame");
  app().loadScene(kRoundScene);
}

// ---- links, e-mail, sharing ----

void Script::OpenCrossPromoPanel() {
  parts_.crossPromoPanel.setActive(true);
}

// Does no checking of its own: callers run checkAddress() on the same key first. The warning names
// the setting, not its value.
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
  // Checked before the event, so an unset address is not counted as a visit. The event goes out
  // before the opening and so counts the attempt.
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

void Script::socialVisit(engine::GameObject& button, const char* event, const char* settingKey) {
  // With a bad address the player keeps the button and the unclaimed reward.
  if (!checkAddress(app(), settingKey)) return;
  // Stored before the coins are paid, so the mark is in place by the time the balance grows. The
  // 70 coins do not depend on the page opening.
  app().prefs().setInt(prefkeys::kInstaOpened, 1);
  button.setActive(false);
  addCoins(70);
  services::analytics(app()).reportEvent(event);
  openAddressSetting(settingKey);
}

void Script::openInstagramPage(engine::GameObject& igbutton) { socialVisit(igbutton, "Open Instagram", "instagramUrl"); }

void Script::openTelegramPage(engine::GameObject& telegramButton) {
  socialVisit(telegramButton, "Open Telegram", "telegramUrl");
}

void Script::SendEmail() {
  const std::string address = app().settings().text("feedbackEmail");
  if (!isPlainEmailAddress(address)) {
    app().log().warning("The setting feedbackEmail is empty or not a plain e-mail address; no e-mail opened");
    return;
  }
  // Marked once the address passes, whether or not a mail program opens; onApplicationQuit() sets
  // it back to 0.
  app().prefs().setInt(prefkeys::kRated, 1);
  // The address goes in unescaped because the check admits just characters that need no escaping,
  // while the subject's space becomes %20.
  const std::string url = "mailto:" + address + "?subject=" + engine::percentEncode(kFeedbackSubject);
  if (!services::device(app()).openUrl(url)) app().log().warning("Could not open the feedback e-mail");
}

void Script::OpenPrivacyPolicy() {
  if (!checkAddress(app(), "privacyUrl")) return;
  openAddressSetting("privacyUrl");
}

void Script::ShareAppClick() { startTask(shareTask()); }

engine::Task Script::shareTask() {
  // Lets the current frame finish before the share call. The event that follows is reported
  // whatever the player does with the share.
  co_await engine::endOfFrame();
  services::device(app()).share(app().i18n().translate("shareText"));
  services::analytics(app()).reportEvent("App Shared");
}

void Script::onApplicationQuit() {
  app().prefs().setInt(prefkeys::kRated, 0);
  app().log().info("Exit");
}
