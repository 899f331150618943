#include "scenes/Scenes.h"

#include <cmath>

#include "ads_analytics/AnalyticsActivator.h"
#include "engine/App.h"
#include "engine/Assets.h"
#include "engine/Audio.h"
#include "engine/Localization.h"
#include "engine/Physics.h"
#include "engine/Render.h"
#include "engine/Spline.h"
#include "engine/Ui.h"
#include "menu/GameInfoTransfer.h"
#include "menu/PersistAcrossScenes.h"
#include "round/BgChanger.h"
#include "round/mouseScript.h"
#include "scenes/BuiltinGames.h"
#include "scenes/UiBuild.h"
#include "services/Services.h"

namespace scenes {

using engine::SettingType;

void declareSettings(engine::Settings& s) {
  s.declare("language", SettingType::Text, "");
  s.declare("competitionBaseUrl", SettingType::Text, "http://127.0.0.1:8642");
  s.declare("catalogueBaseUrl", SettingType::Text, "http://127.0.0.1:8642");
  s.declare("caFile", SettingType::Text, "");
  s.declare("analyticsApiKey", SettingType::Text, "5b0e7c8a-31c4-4f2e-9d7a-6a1f0c2b9e44");
  s.declare("adAppKey", SettingType::Text, "pounceo-desktop-app");
  s.declare("adUnitInfinite", SettingType::Text, "rewarded-infinite");
  s.declare("adUnitShop", SettingType::Text, "rewarded-shop");
  s.declare("adUnitAfterRoundRewarded", SettingType::Text, "rewarded-after-round");
  s.declare("adUnitAfterRoundInterstitial", SettingType::Text, "interstitial-after-round");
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
  s.declare("startGame", SettingType::Text, "cheese");
}

GameInfoTransfer& ensureGameInfo(engine::App& app, engine::Scene& scene) {
  for (const auto& r : app.persistentRoots())
    if (r->tag() == "GameInfo")
      if (auto* g = r->getComponent<GameInfoTransfer>()) return *g;
  engine::GameObject* obj = scene.createObject("GameInfo");
  obj->setTag("GameInfo");
  auto* info = obj->addComponent<GameInfoTransfer>();
  obj->addComponent<PersistAcrossScenes>();
  return *info;
}

void presetBuiltinGame(engine::App& app, GameInfoTransfer& info, const std::string& name) {
  const BuiltinGame* game = &kBuiltinGames[0];
  for (const auto& g : kBuiltinGames)
    if (g.name == name) game = &g;
  auto& assets = app.assets();
  info.gameName = std::string(game->name);
  info.background = assets.texture(std::string(game->background));
  info.hero = assets.texture(std::string(game->hero));
  info.gameSound = assets.sound(std::string(game->sound));
  info.animatedHero.reset();
}

namespace {

// A winding closed path (a 3:2 Lissajous figure) that keeps clear of the screen edges and
// of the score at the top; about 95 world units long.
std::vector<engine::Vec2> heroPath() {
  std::vector<engine::Vec2> pts;
  constexpr int kPoints = 36;
  for (int i = 0; i < kPoints; ++i) {
    const float t = 2.f * 3.14159265f * static_cast<float>(i) / kPoints;
    pts.push_back({6.9f * std::sin(3 * t + 0.4f), -0.35f + 3.15f * std::sin(2 * t)});
  }
  return pts;
}

}  // namespace

void buildRoundScene(engine::App& app, engine::Scene& scene) {
  auto& assets = app.assets();
  ensureGameInfo(app, scene);

  engine::GameObject* cam = scene.createObject("Main Camera");
  cam->addComponent<engine::Camera>()->orthographicSize = 5.4f;

  engine::GameObject* bgCanvas = makeCanvas(scene, "BackgroundCanvas", -10, true);
  engine::GameObject* bg = makeNode(bgCanvas, "Background", {0, 0}, {engine::kReferenceWidth, engine::kReferenceHeight});
  addImage(bg, nullptr, palette::kWhite)->raycastTarget = false;

  engine::GameObject* mouse = scene.createObject("Mouse");
  auto* sprite = mouse->addComponent<engine::SpriteRenderer>();
  sprite->size = {2.4f, 2.4f};
  sprite->sortingOrder = 1;
  mouse->addComponent<engine::CircleCollider2D>()->radius = 1.05f;
  mouse->addComponent<engine::SoundSource>()->loop = true;
  auto* anim = mouse->addComponent<engine::FrameAnimator>();
  for (int i = 0; i < 4; ++i) anim->frames.push_back(assets.texture("images/mouse_run_" + std::to_string(i) + ".svg"));
  anim->framesPerSecond = 12;
  anim->setEnabled(false);
  engine::GameObject* tail = mouse->addChild("Tail");
  auto* tailSprite = tail->addComponent<engine::SpriteRenderer>();
  tailSprite->sprite = assets.texture("images/mouse_tail.svg");
  tailSprite->size = {2.0f, 1.0f};
  tailSprite->keepUpright = false;
  tail->transform().localPosition = {-1.85f, 0.05f};
  tail->transform().localRotation = 180;
  tail->setActive(false);

  engine::GameObject* path = scene.createObject("Path");
  path->addComponent<engine::SplinePath>()->setPoints(heroPath(), true);
  auto* follower = path->addComponent<engine::SplineFollower>();
  follower->target = mouse;
  follower->speed = 4.5f;
  follower->endMode = engine::SplineFollower::EndMode::Loop;

  engine::GameObject* hud = makeCanvas(scene, "HUD", 10);
  engine::GameObject* score = makeNode(hud, "Score", {0, -462}, {520, 150});
  addLabel(score, "0", 120, palette::kYellow, true);

  engine::GameObject* round = scene.createObject("Round");
  auto* dresser = round->addComponent<BgChanger>();
  dresser->imageView = bg;
  dresser->mouseView = mouse;
  dresser->mouseTail = tail;
  dresser->mouseSound = assets.sound("sounds/squeak.wav");
  auto* hero = round->addComponent<mouseScript>();
  hero->pathCurve = path;
  hero->scoreView = score;
}

void setUpGame(engine::App& app) {
  declareSettings(app.settings());
  if (!app.service<services::Device>()) services::installDesktopServices(app);
  AnalyticsActivator::registerWith(app);
  app.i18n().loadFolder(app.assets().path("i18n"));
  app.i18n().chooseLanguage(app.settings().text("language"));
  app.registerScene(kRoundScene, [](engine::App& a, engine::Scene& s) {
    buildRoundScene(a, s);
    // Opened straight into a round (no menu yet): play the chosen built-in game.
    auto& info = ensureGameInfo(a, s);
    if (info.gameName.empty()) presetBuiltinGame(a, info, a.settings().text("startGame", "cheese"));
  });
}

std::string firstScene(engine::App& app) {
  const std::string s = app.settings().text("firstScene");
  if (!s.empty() && app.hasScene(s)) return s;
  return app.hasScene(kMenuScene) ? kMenuScene : kRoundScene;
}

}  // namespace scenes
