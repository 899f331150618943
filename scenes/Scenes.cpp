/*
 * Wires the game into the engine's App: declares the settings, installs services, loads the
 * translations and registers a builder for each scene. setUpGame comes first, since firstScene
 * reads a declared setting and asks which scenes are registered. The GameSession lives as a
 * service of the App and the round descriptor on a tagged object in a scene; both are looked up
 * before they are made, so repeated calls give the same one.
 */
#include "scenes/Scenes.h"

#include <memory>

#include "ads_analytics/AnalyticsActivator.h"
#include "catalogue/AssetLoader.h"
#include "engine/App.h"
#include "engine/Assets.h"
#include "engine/Localization.h"
#include "engine/Ui.h"
#include "core/GameInfoTransfer.h"
#include "core/GameSession.h"
#include "menu/OwnerPrefs.h"
#include "menu/PersistAcrossScenes.h"
#include "core/VarietyPlaylist.h"
#include "scenes/BuiltinGames.h"
#include "scenes/MenuScreen.h"
#include "scenes/RoundScreen.h"
#include "services/AdsDesktop.h"
#include "services/Services.h"

namespace scenes {

using engine::SettingType;

void declareSettings(engine::Settings& s) {
  s.declareChoice("language", "", engine::Localization::knownLanguages());
  s.declare("competitionBaseUrl", SettingType::Text, "http://127.0.0.1:8642");
  s.declare("catalogueBaseUrl", SettingType::Text, "http://127.0.0.1:8642");
  s.declare("caFile", SettingType::Text, "");
  s.declare("caBundle", SettingType::Text, "");
  s.declare("analyticsApiKey", SettingType::Text, "5b0e7c8a-31c4-4f2e-9d7a-6a1f0c2b9e44");
  s.declare("adAppKey", SettingType::Text, "5c3a9e71");
  s.declare("adUnitInfinite", SettingType::Text, "rewardedinfinite");
  s.declare("adUnitShop", SettingType::Text, "rewardedshop0001");
  s.declare("adUnitAfterRoundRewarded", SettingType::Text, "rewardedround001");
  s.declare("adUnitAfterRoundInterstitial", SettingType::Text, "interstitial0001");
  s.declare("adFillRate", SettingType::Number, 0.9);
  s.declare("adLoadSeconds", SettingType::Number, 1.0);
  s.declare("adInitFails", SettingType::Flag, false);
  s.declare("adRevenue", SettingType::Number, 0.0125);
  s.declare("feedbackEmail", SettingType::Text, "hello@pounceo.example");
  s.declare("privacyUrl", SettingType::Text, "https://pounceo.example/privacy");
  s.declare("meowlingoUrl", SettingType::Text, "https://pounceo.example/apps/meowlingo");
  s.declare("tailchaseUrl", SettingType::Text, "https://pounceo.example/apps/tailchase");
  s.declare("fluffbuddyUrl", SettingType::Text, "https://pounceo.example/apps/fluffbuddy");
  s.declare("instagramUrl", SettingType::Text, "https://photos.pounceo.example/pounceo");
  s.declare("telegramUrl", SettingType::Text, "https://chat.pounceo.example/pounceo");
  s.declare("onboarding", SettingType::Text, "slides");
  s.declare("reviewFailure", SettingType::Text, "");
  s.declare("firstScene", SettingType::Text, "");
  // Should match a name in kBuiltinGames; presetBuiltinGame answers any other name with the first
  // game of that table.
  s.declare("startGame", SettingType::Text, "cheese");
  s.declare("randomSeed", SettingType::Integer, 0);
  s.declare("drawUnchangedFrames", SettingType::Flag, false);
}

// Looks the descriptor up by its tag first, so one that came over from an earlier scene is used
// again with the game it holds.
GameInfoTransfer& ensureGameInfo(engine::App& app, engine::Scene& scene) {
  if (GameInfoTransfer* info = findGameInfoByTag(app)) return *info;
  engine::GameObject* obj = scene.createObject(kGameInfoName);
  // The lookup goes by this tag: without it the next call would make a second descriptor.
  obj->setTag(kGameInfoName);
  auto* info = obj->addComponent<GameInfoTransfer>();
  obj->addComponent<PersistAcrossScenes>();
  obj->addComponent<VarietyPlaylist>();
  return *info;
}

// An unknown name is no error: `game` then still points at the first entry, so the table must not
// be empty.
void presetBuiltinGame(engine::App& app, GameInfoTransfer& info, const std::string& name) {
  const BuiltinGame* game = &kBuiltinGames[0];
  for (const auto& g : kBuiltinGames)
    if (g.name == name) game = &g;
  auto& assets = app.assets();
  // Taken from the entry, not from `name`, so after a fallback the descriptor names the game it
  // really shows.
  info.gameName = std::string(game->name);
  info.background = assets.texture(std::string(game->background));
  info.hero = assets.texture(std::string(game->hero));
  info.gameSound = assets.sound(std::string(game->sound));
  // Drops the animated hero of a game held before, which would otherwise stay beside the new
  // picture.
  info.animatedHero.reset();
}

GameSession& gameSession(engine::App& app) {
  if (GameSession* session = app.service<GameSession>()) return *session;
  auto session = std::make_shared<GameSession>();
  app.setService(session);
  return *session;
}

void setUpGame(engine::App& app) {
  declareSettings(app.settings());
  gameSession(app);
  // A Device set beforehand skips the whole desktop set, so whoever installs one brings the other
  // services of that set too. The ads are installed in either case.
  if (!app.service<services::Device>()) services::installDesktopServices(app);
  services::installAds(app);
  AnalyticsActivator::registerWith(app);
  catalogue::registerPackageComponents(app);
  // The translations are loaded before the owner's language is applied to them.
  app.i18n().load(app.assets().source(), "i18n");
  ownerprefs::applyLanguage(app);
  ownerprefs::applySound(app);
  app.ui().clickSound = app.assets().sound("sounds/click.ogg");
  app.registerScene(kMenuScene, buildMenuScene);
  // The lambda supplies the session that build needs beyond the usual two arguments, fetched when
  // the scene is built.
  app.registerScene(kRoundScene, [](engine::App& a, engine::Scene& s) { RoundScreen::build(a, s, gameSession(a)); });
}

// The setting counts only if it names a registered scene, so a misspelt name falls through to the
// menu, or to the round when no menu is registered.
std::string firstScene(engine::App& app) {
  const std::string s = app.settings().text("firstScene");
  if (!s.empty() && app.hasScene(s)) return s;
  return app.hasScene(kMenuScene) ? kMenuScene : kRoundScene;
}

}  // namespace scenes
