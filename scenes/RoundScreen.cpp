#include "scenes/RoundScreen.h"

#include <cmath>
#include <string>
#include <vector>

#include "core/GameInfoTransfer.h"
#include "core/GameSession.h"
#include "core/VarietyPlaylist.h"
#include "engine/App.h"
#include "engine/Assets.h"
#include "engine/Audio.h"
#include "engine/Localization.h"
#include "engine/Physics.h"
#include "engine/Render.h"
#include "engine/Spline.h"
#include "engine/Ui.h"
#include "engine/UiControls.h"
#include "round/BgChanger.h"
#include "round/CatchFeedback.h"
#include "round/EndPanelController.h"
#include "round/FreeSceneController.h"
#include "round/HeroPace.h"
#include "round/RoundCues.h"
#include "round/RoundRecorder.h"
#include "round/SessionTimer.h"
#include "round/TimerManager.h"
#include "round/VarietySwitcher.h"
#include "round/mouseScript.h"
#include "scenes/BuiltinGames.h"
#include "scenes/Scenes.h"
#include "scenes/UiBuild.h"

namespace scenes {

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

// The variety playlist rides on the descriptor's object; one made without it gets one.
VarietyPlaylist& playlistOf(GameInfoTransfer& info) {
  engine::GameObject& holder = info.gameObject();
  if (auto* playlist = holder.getComponent<VarietyPlaylist>()) return *playlist;
  return *holder.addComponent<VarietyPlaylist>();
}

}  // namespace

RoundScreen& RoundScreen::build(engine::App& app, engine::Scene& scene, GameSession& session) {
  auto& assets = app.assets();
  GameInfoTransfer& info = ensureGameInfo(app, scene);

  engine::GameObject* cam = scene.createObject("Main Camera");
  cam->addComponent<engine::Camera>()->orthographicSize = 5.4f;

  engine::GameObject* bgCanvas = makeCanvas(scene, "BackgroundCanvas", -10, true);
  engine::GameObject* bg = makeNode(bgCanvas, "Background", {0, 0}, {engine::kReferenceWidth, engine::kReferenceHeight});
  engine::UiImage* bgImage = addImage(bg, nullptr, palette::kWhite);
  bgImage->raycastTarget = false;

  engine::GameObject* mouse = scene.createObject("Mouse");
  auto* sprite = mouse->addComponent<engine::SpriteRenderer>();
  sprite->size = {2.4f, 2.4f};
  sprite->sortingOrder = 1;
  mouse->addComponent<engine::CircleCollider2D>()->radius = 1.05f;
  auto* loopSound = mouse->addComponent<engine::SoundSource>();
  loopSound->loop = true;
  loopSound->kind = engine::SoundKind::Music;  // the game's loop follows the owner's music volume
  auto* anim = mouse->addComponent<engine::FrameAnimator>();
  for (int i = 0; i < 4; ++i) anim->frames.push_back(assets.texture("images/mouse_run_" + std::to_string(i) + ".webp"));
  anim->framesPerSecond = 12;
  anim->setEnabled(false);
  engine::GameObject* tail = mouse->addChild("Tail");
  auto* tailSprite = tail->addComponent<engine::SpriteRenderer>();
  tailSprite->sprite = assets.texture("images/mouse_tail.webp");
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

  // A clump of leaves on the path, drawn over the hero: the hero can slip behind it.
  engine::GameObject* cover = scene.createObject("Cover");
  auto* coverSprite = cover->addComponent<engine::SpriteRenderer>();
  coverSprite->sprite = assets.texture("images/cover_leaves.webp");
  coverSprite->size = {3.4f, 2.7f};
  coverSprite->sortingOrder = 2;

  engine::GameObject* hud = makeCanvas(scene, "HUD", 10);
  // The score on a dark pill, readable over every background.
  engine::GameObject* score = makeNode(hud, "Score", {0, -462}, {360, 150});
  addPanel(score, palette::kShade, 60)->raycastTarget = false;
  engine::UiLabel* scoreText = addLabel(score, "0", 120, palette::kYellow, true);

  engine::GameObject* round = scene.createObject("Round");
  auto* dresser = round->addComponent<BgChanger>(BgChanger::Parts{*bgImage, *sprite, *anim, *loopSound, *tail, info});
  dresser->mouseSound = assets.sound("sounds/squeak.ogg");
  auto* hero = round->addComponent<mouseScript>(mouseScript::Parts{*follower, *scoreText});
  // A catch is heard and seen: the game's catch sound and a burst of stars where the paw hit.
  engine::GameObject* feedbackObj = scene.createObject("CatchFeedback");
  auto* catchSound = feedbackObj->addComponent<engine::SoundSource>();
  engine::GameObject* burst = scene.createObject("CatchBurst");
  for (int i = 0; i < 10; ++i) {
    // A bright star on a dark one a size larger: seen on the palest and the darkest background.
    engine::GameObject* star = burst->addChild("Star" + std::to_string(i));
    auto* piece = star->addComponent<engine::SpriteRenderer>();
    piece->sprite = assets.texture("images/icon_star.webp");
    piece->size = {1.25f, 1.25f};
    piece->sortingOrder = 4;
    piece->keepUpright = false;
    auto* outline = star->addChild("Outline")->addComponent<engine::SpriteRenderer>();
    outline->sprite = piece->sprite;
    outline->size = {1.7f, 1.7f};
    outline->color = {palette::kNavy.r, palette::kNavy.g, palette::kNavy.b, 255};
    outline->sortingOrder = 3;
    outline->keepUpright = false;
  }
  auto* feedback = feedbackObj->addComponent<CatchFeedback>(CatchFeedback::Parts{*hero, *mouse, *catchSound, *burst, info});
  for (const auto& g : kBuiltinGames) feedback->gameSounds[std::string(g.name)] = std::string(g.catchSound);
  feedback->defaultSound = std::string(kDefaultCatchSound);

  auto* lureSound = round->addComponent<engine::SoundSource>();
  auto* pace = round->addComponent<HeroPace>(HeroPace::Parts{*follower, *mouse, *hero, *cover, *lureSound, *loopSound});

  // Countdown bar of a timed round: a rounded fill that shrinks from the left.
  engine::GameObject* timerPanel = makeNode(hud, "TimerPanel", {0, -360}, {1000, 56});
  addPanel(timerPanel, palette::kShade, 28);
  engine::GameObject* timerFill = makeNode(timerPanel, "Timer", {0, 0}, {984, 40});
  engine::UiImage* timerImage = addPanel(timerFill, palette::kYellow, 20);
  timerImage->raycastTarget = false;
  timerPanel->setActive(false);

  // Paw-proof controls: they act only on a press held for a second, so a cat's tap does nothing.
  // Everything that pauses, leaves the round or starts an ad is for the owner: it acts only on a
  // still one-finger hold of a second (a ring fills meanwhile), so a cat's paws do nothing.
  engine::UiHoldButton* pauseButton = makeHoldButton(hud, "PauseButton", {-840, -420}, {150, 150}, palette::kBlue, {},
                                                     assets.texture("images/icon_pause.webp"));
  pauseButton->backKey = true;
  engine::UiHoldButton* endButton = makeHoldButton(hud, "EndButton", {840, -420}, {150, 150}, palette::kBlue, {},
                                                   assets.texture("images/icon_coin.webp"));
  endButton->setTextKeys("hold_collect", "hold_hint");
  endButton->captionWidth = 440;

  // Shown once when the score first reaches 10.
  engine::GameObject* reward = makeNode(hud, "Reward", {0, -250}, {420, 140});
  addPanel(reward, palette::kCream, 40)->raycastTarget = false;
  engine::GameObject* rewardIcon = makeNode(reward, "Icon", {-140, 0}, {110, 110});
  addImage(rewardIcon, assets.texture("images/icon_trophy.webp"))->raycastTarget = false;
  addLabel(makeNode(reward, "Text", {60, 0}, {280, 120}), "10!", 72, palette::kNavy, true);
  reward->addComponent<engine::HideAfter>()->seconds = 3;  // then it leaves the play area to the hero
  reward->setActive(false);

  engine::GameObject* pauseCanvas = makeCanvas(scene, "PauseCanvas", 20);
  engine::GameObject* pausePanel = makeNode(pauseCanvas, "PausePanel", {0, 0}, {engine::kReferenceWidth, engine::kReferenceHeight});
  addPanel(pausePanel, palette::kShade, 0);
  engine::UiHoldButton* continueButton = makeHoldButton(pausePanel, "Continue", {-160, 0}, {240, 240}, palette::kBlue, {},
                                                assets.texture("images/icon_play.webp"));
  engine::UiHoldButton* menuButton = makeHoldButton(pausePanel, "Menu", {160, 0}, {240, 240}, palette::kBlue, {},
                                            assets.texture("images/icon_home.webp"));
  continueButton->backKey = true;
  pausePanel->setActive(false);

  engine::GameObject* endCanvas = makeCanvas(scene, "EndCanvas", 30);
  engine::GameObject* endPanel = makeNode(endCanvas, "EndPanel", {0, 0}, {engine::kReferenceWidth, engine::kReferenceHeight});
  addPanel(endPanel, palette::kShade, 0);
  engine::GameObject* card = makeNode(endPanel, "Card", {0, 0}, {900, 760});
  addPanel(card, palette::kCream, 48);
  // The two numbers say what they are: this round's coins, then the balance.
  engine::GameObject* earnedIcon = makeNode(card, "CoinIcon", {-120, -270}, {130, 130});
  addImage(earnedIcon, assets.texture("images/icon_coin.webp"))->raycastTarget = false;
  engine::UiLabel* earned = addLabel(makeNode(card, "Earned", {80, -270}, {260, 150}), "0", 110, palette::kNavy, true);
  engine::UiLabel* earnedCaption =
      addLabel(makeNode(card, "EarnedCaption", {0, -165}, {800, 60}), app.i18n().translate("end_earned"), 40, palette::kNavy);
  earnedCaption->gameObject().addComponent<engine::LocalizedText>()->key = "end_earned";
  engine::UiLabel* coinsCaption =
      addLabel(makeNode(card, "CoinsCaption", {-160, -80}, {420, 70}), app.i18n().translate("end_balance"), 46, palette::kBlue);
  coinsCaption->align = engine::UiLabel::Align::Right;
  coinsCaption->gameObject().addComponent<engine::LocalizedText>()->key = "end_balance";
  engine::UiLabel* allCoins = addLabel(makeNode(card, "Coins", {190, -80}, {260, 70}), "", 52, palette::kBlue, true);
  allCoins->align = engine::UiLabel::Align::Left;
  engine::GameObject* offer = makeNode(card, "Offer", {0, 120}, {820, 220});
  engine::UiHoldButton* watchButton = makeHoldButton(offer, "Watch", {-190, 0}, {380, 180}, palette::kBlue, "x2",
                                             assets.texture("images/icon_video.webp"), 64);
  engine::UiHoldButton* noThanksButton = makeHoldButton(offer, "NoThanks", {220, 0}, {180, 180}, palette::kNavy, {},
                                                assets.texture("images/icon_close.webp"));
  engine::GameObject* playAgainPanel = makeNode(card, "PlayAgain", {0, 120}, {820, 220});
  // Far enough apart that their "Hold" captions keep clear of each other in every language.
  engine::UiHoldButton* replayButton = makeHoldButton(playAgainPanel, "Replay", {-175, 0}, {220, 220}, palette::kBlue, {},
                                              assets.texture("images/icon_play.webp"));
  engine::UiHoldButton* endMenuButton = makeHoldButton(playAgainPanel, "Menu", {175, 0}, {220, 220}, palette::kNavy, {},
                                               assets.texture("images/icon_home.webp"));
  playAgainPanel->setActive(false);
  engine::GameObject* confetti = makeNode(card, "Confetti", {0, 0}, {900, 760});
  for (int i = 0; i < 6; ++i) {
    // The top row stands between the coin and the number, off both.
    engine::GameObject* star =
        makeNode(confetti, "Star" + std::to_string(i),
                 {-380.f + 152.f * static_cast<float>(i) - (i % 2 ? 76.f : 0.f), i % 2 ? -330.f : 330.f}, {70, 70});
    addImage(star, assets.texture("images/icon_star.webp"))->raycastTarget = false;
  }
  confetti->setActive(false);
  // A session that ran out says so above the card: time for a break, and how long it was.
  engine::GameObject* breakNotice = makeNode(endPanel, "Break", {0, -458}, {1100, 134});
  addPanel(breakNotice, palette::kYellow, 40)->raycastTarget = false;
  engine::UiLabel* breakTitle =
      addLabel(makeNode(breakNotice, "Title", {0, -28}, {1040, 66}), app.i18n().translate("end_break"), 52, palette::kNavy, true);
  breakTitle->gameObject().addComponent<engine::LocalizedText>()->key = "end_break";
  engine::UiLabel* minutesPlayed = addLabel(makeNode(breakNotice, "Played", {0, 34}, {1040, 48}), "", 34, palette::kNavy);
  breakNotice->setActive(false);

  engine::GameObject* sending = makeNode(hud, "Sending", {0, 0}, {900, 160});
  addPanel(sending, palette::kShade, 40)->raycastTarget = false;
  engine::UiLabel* sendingText =
      addLabel(makeNode(sending, "Text", {0, 0}, {840, 120}), app.i18n().translate("round_sending"), 56, palette::kWhite, true);
  sendingText->gameObject().addComponent<engine::LocalizedText>()->key = "round_sending";
  sending->setActive(false);
  auto* timerManager = round->addComponent<TimerManager>(TimerManager::Parts{
      *timerImage, *timerPanel, pauseButton->gameObject(), endButton->gameObject(), *scoreText, *mouse, *tail, *endPanel,
      *sending, info, session});
  timerManager->serverUrl = app.settings().text("competitionBaseUrl");

  auto* recorder = round->addComponent<RoundRecorder>(RoundRecorder::Parts{*hero, *mouse, *endPanel, info});

  auto* cues = round->addComponent<RoundCues>(RoundCues::Parts{*timerManager, *timerPanel, *endPanel});
  cues->beep = assets.sound("sounds/countdown_beep.ogg");
  cues->ending = assets.sound("sounds/round_end.ogg");

  auto* sessionTimer =
      round->addComponent<SessionTimer>(SessionTimer::Parts{*timerManager, *mouse, *breakNotice, *minutesPlayed, info});

  // Variety mode's change of game: a shade over everything that fades out and in.
  engine::GameObject* transition = makeCanvas(scene, "TransitionCanvas", 40);
  engine::GameObject* shade = makeNode(transition, "Shade", {0, 0}, {engine::kReferenceWidth, engine::kReferenceHeight});
  auto* shadeImage = addImage(shade, nullptr, {16, 32, 72, 0});
  shadeImage->raycastTarget = false;
  shade->setActive(false);
  auto* variety = round->addComponent<VarietySwitcher>(
      VarietySwitcher::Parts{*shadeImage, *sessionTimer, *endPanel, info, playlistOf(info)});

  auto* freeScene =
      round->addComponent<FreeSceneController>(FreeSceneController::Parts{*reward, *scoreText, *loopSound, *pausePanel});

  auto* endController = endPanel->addComponent<EndPanelController>(EndPanelController::Parts{
      *scoreText, *earned, *allCoins, *offer, *playAgainPanel, *confetti, *loopSound, session});
  endController->coinSound = assets.sound("sounds/coin.ogg");
  endPanel->setActive(false);

  pauseButton->addListener([freeScene] { freeScene->pause(); });
  continueButton->addListener([freeScene] { freeScene->continueGame(); });
  menuButton->addListener([freeScene] { freeScene->MainMenu(); });
  endButton->addListener([timerManager] { timerManager->showEndPanel(); });
  watchButton->addListener([endController] { endController->showRewardedAd(); });
  noThanksButton->addListener([endController] { endController->noThanks(); });
  replayButton->addListener([endController] { endController->reload(); });
  endMenuButton->addListener([freeScene] { freeScene->MainMenu(); });

  RoundScreen* screen = round->addComponent<RoundScreen>(Parts{info, session, *dresser, *hero, *feedback, *pace, *timerManager,
                                                               *recorder, *cues, *sessionTimer, *variety, *freeScene,
                                                               *endController});
  // Opened straight into a round with an empty descriptor: play the chosen built-in game.
  if (info.gameName.empty() && !info.animatedHero && !info.background)
    presetBuiltinGame(app, info, app.settings().text("startGame", "cheese"));
  return *screen;
}

}  // namespace scenes
