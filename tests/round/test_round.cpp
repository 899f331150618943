// The round: descriptor, dressing, and the hero's catches.
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <cmath>

#include <set>
#include <string>
#include <vector>

#include "engine/Audio.h"
#include "engine/Automation.h"
#include "engine/Physics.h"
#include "engine/Prefs.h"
#include "engine/Render.h"
#include "engine/Spline.h"
#include "engine/Ui.h"
#include "core/GameInfoTransfer.h"
#include "round/CatchFeedback.h"
#include "round/HeroPace.h"
#include "round/mouseScript.h"
#include "scenes/BuiltinGames.h"
#include "scenes/RoundScreen.h"
#include "scenes/Scenes.h"
#include "tests/support/TestApp.h"

using testing_support::TestApp;
using testing_support::need;

namespace {

// Opens the round with a built-in game and a still hero at a known distance (its pace is off).
struct Round {
  explicit Round(const std::string& game = "cheese", bool weekly = false) {
    // The Boot scene fills the persistent descriptor before the round scene loads, because the
    // round dresses itself from it. The lambda copies its captures, as the app keeps it after the
    // constructor's arguments are gone.
    t.app().registerScene("Boot", [game, weekly](engine::App& a, engine::Scene& s) {
      GameInfoTransfer& info = scenes::ensureGameInfo(a, s);
      scenes::presetBuiltinGame(a, info, game);
      if (weekly)  // a weekly game keeps the name of the last built-in one and brings its hero
        info.animatedHero = std::make_shared<engine::ObjectTemplate>("Beetle", [](engine::GameObject&) {});
    });
    t->loadSceneNow("Boot");
    t->loadSceneNow(scenenames::kRoundScene);
    t.frames(1);
    // The pace component sets the follower's speed itself, so it has to be off before the speed is
    // zeroed, or the hero would start moving again.
    need<HeroPace>(t->find("Round"), "Round")->setEnabled(false);
    follower()->speed = 0;
    // Tests rely on this 50: a queued draw of 50 puts a caught hero back where it was, and any
    // other draw moves it away.
    follower()->setDistance(50);
  }
  engine::SplineFollower* follower() { return need<engine::SplineFollower>(t->find("Path"), "Path"); }
  engine::Vec2 heroOnScreen() { return *engine::screenPointOf(t.app(), *t->find("Mouse")); }
  std::string label() { return t.component<engine::UiLabel>("HUD/Score")->text(); }
  TestApp t;
};

}  // namespace

TEST(Descriptor, DefaultsAndEndlessRounds) {
  GameInfoTransfer info;
  EXPECT_EQ(info.duration, GameDuration::Sec30);
  EXPECT_FALSE(info.isCompetitionGame);
  EXPECT_FALSE(info.IsInfinite());
  EXPECT_TRUE(info.gameName.empty());
  EXPECT_FALSE(info.background || info.hero || info.gameSound || info.animatedHero);
  for (auto [d, endless] : {std::pair{GameDuration::Sec10, false}, {GameDuration::Sec30, false}, {GameDuration::Infinite, true}}) {
    info.duration = d;
    EXPECT_EQ(info.IsInfinite(), endless);
  }
  EXPECT_EQ(static_cast<int>(GameDuration::Infinite), -1);
}

TEST(Descriptor, OneObjectFoundByNameAndByTagAcrossSceneLoads) {
  TestApp t;
  GameInfoTransfer* first = nullptr;
  // The builder reassigns first on each return to MenuLike, so a replaced descriptor could slip
  // past the pointer checks. The name kept at the end and the count of persistent roots rule that
  // out.
  t->registerScene("MenuLike", [&](engine::App& a, engine::Scene& s) { first = &scenes::ensureGameInfo(a, s); });
  t->loadSceneNow("MenuLike");
  first->gameName = "fish";
  for (int i = 0; i < 3; ++i) {
    t->loadScene(scenenames::kRoundScene);
    t.frames(2);
    EXPECT_EQ(need<GameInfoTransfer>(t->findWithTag("GameInfo"), "GameInfo"), first);
    t->loadScene("MenuLike");
    t.frames(2);
    EXPECT_EQ(need<GameInfoTransfer>(t->find("GameInfo"), "GameInfo"), first);
  }
  EXPECT_EQ(first->gameName, "fish") << "values carry over between rounds";
  EXPECT_EQ(t->persistentRoots().size(), 1u) << "no second copy of the descriptor";
}

TEST(Descriptor, ARoundOpenedWithAnEmptyDescriptorPlaysTheStartGameOthersKeepTheirs) {
  struct Case {
    std::string preset;  // the game in the descriptor before the round; empty for none
    std::string played;
  };
  for (const Case& c : {Case{"", "fish"}, Case{"laser", "laser"}}) {
    SCOPED_TRACE(c.preset.empty() ? "empty" : c.preset);
    // A fresh app for each case, since the descriptor survives scene loads and would carry the
    // previous game over.
    TestApp t;
    // Set in both cases, so the laser case also shows that the setting does not override a game
    // already chosen.
    t->settings().set("startGame", "fish");
    if (!c.preset.empty()) {
      t->registerScene("Boot", [&c](engine::App& a, engine::Scene& s) {
        scenes::presetBuiltinGame(a, scenes::ensureGameInfo(a, s), c.preset);
      });
      t->loadSceneNow("Boot");
    }
    t->loadSceneNow(scenenames::kRoundScene);
    t.frames(1);
    auto* info = need<GameInfoTransfer>(t->findWithTag("GameInfo"), "GameInfo");
    EXPECT_EQ(info->gameName, c.played);
    auto& screen = *need<scenes::RoundScreen>(t->find("Round"), "Round");
    EXPECT_EQ(&screen.parts().gameInfo, info) << "the round's components get the persistent descriptor";
    EXPECT_EQ(t.component<engine::UiImage>("BackgroundCanvas/Background")->sprite, info->background);
    EXPECT_EQ(t->persistentRoots().size(), 1u);
  }
}

TEST(Dressing, CheeseShowsTheTailAndRunsTheAnimation) {
  Round r("cheese");
  auto* mouse = r.t->find("Mouse");
  EXPECT_TRUE(r.t.object("Mouse/Tail")->activeSelf());
  EXPECT_TRUE(need<engine::FrameAnimator>(mouse, "Mouse")->enabled());
  auto* info = need<GameInfoTransfer>(r.t->findWithTag("GameInfo"), "GameInfo");
  EXPECT_EQ(r.t.component<engine::UiImage>("BackgroundCanvas/Background")->sprite, info->background);
  auto* sound = mouse->getComponent<engine::SoundSource>();
  EXPECT_EQ(sound->clip, info->gameSound) << "the descriptor's sound replaces the mouse sound";
  EXPECT_TRUE(sound->isPlaying());
}

TEST(Dressing, OtherGamesLeaveTailAndAnimationAsTheSceneHasThem) {
  Round r("fish");
  auto* mouse = r.t->find("Mouse");
  EXPECT_FALSE(r.t.object("Mouse/Tail")->activeSelf());
  // The animator has to stay off here: it would draw its own frames over the hero sprite taken
  // from the descriptor.
  EXPECT_FALSE(need<engine::FrameAnimator>(mouse, "Mouse")->enabled());
  auto* info = need<GameInfoTransfer>(r.t->findWithTag("GameInfo"), "GameInfo");
  EXPECT_EQ(need<engine::SpriteRenderer>(mouse, "Mouse")->sprite, info->hero);
}

TEST(Dressing, NoSoundInTheDescriptorPlaysNothing) {
  TestApp t;
  t->registerScene("Boot", [](engine::App& a, engine::Scene& s) {
    auto& info = scenes::ensureGameInfo(a, s);
    scenes::presetBuiltinGame(a, info, "laser");
    // Cleared after the preset, so the missing sound is the one difference from an ordinary laser
    // round.
    info.gameSound.reset();
  });
  t->loadSceneNow("Boot");
  t->loadSceneNow(scenenames::kRoundScene);
  t.frames(1);
  auto* sound = need<engine::SoundSource>(t->find("Mouse"), "Mouse");
  // A null sound replaces the clip as well; the mouse's own sound must not remain as a fallback.
  EXPECT_EQ(sound->clip, nullptr);
  EXPECT_FALSE(sound->isPlaying());
}

TEST(Catching, EveryTouchOnTheHeroIsACatch) {
  Round r;
  EXPECT_EQ(r.label(), "0");
  // Each catch draws one new distance. Both draws equal the starting 50, so the hero is under the
  // finger again on the tap's second frame.
  r.t.device().randomQueue = {50, 50};
  r.t.tap(r.heroOnScreen());
  // The tap spans two frames (began, ended) and the hero came back to the same spot.
  EXPECT_EQ(r.label(), "2");
  EXPECT_EQ(r.t.device().rangesAsked.front(), (std::pair{2, 100})) << "a whole number from 2 to 99";
  EXPECT_EQ(r.t.device().vibrations, 0) << "vibration is off by default";
}

TEST(Catching, AMissChangesNothingAndACatchMovesTheHero) {
  Round r;
  r.t.tap({40, 1040});
  EXPECT_EQ(r.label(), "0");
  // A draw of 7 takes the hero from 50 to 7, away from the finger.
  r.t.device().randomQueue = {7};
  const engine::Vec2 at = r.heroOnScreen();
  // Pressed and released by hand rather than with tap, so the label can be read between the two
  // frames.
  r.t->input().fingerDown(0, at);
  r.t.frames(1);
  EXPECT_EQ(r.label(), "1");
  EXPECT_FLOAT_EQ(r.follower()->distance(), 7);
  r.t->input().fingerUp(0, at);
  r.t.frames(1);
  EXPECT_EQ(r.label(), "1") << "the hero left the finger";
}

TEST(Catching, AHeldFingerCountsWhileTheHeroIsUnderIt) {
  Round r;
  // One draw for each of the four catches; the last, 80, also keeps the release from adding a
  // fifth.
  r.t.device().randomQueue = {50, 50, 50, 80};
  r.t.hold(r.heroOnScreen(), 4);
  // Frames 1-3 the hero returns under the finger; the 4th catch sends it away.
  EXPECT_EQ(r.label(), "4");
}

TEST(Catching, TwoTouchesInOneFrameCountOneAfterTheOther) {
  Round r;
  // The second touch is tested against the hero's position after the first catch. The first draw
  // of 50 brings it back in time; a distant draw would make the second touch miss.
  r.t.device().randomQueue = {50, 50};
  const engine::Vec2 at = r.heroOnScreen();
  r.t->input().fingerDown(1, at);
  r.t->input().fingerDown(2, at + engine::Vec2{10, 0});
  r.t.frames(1);
  EXPECT_EQ(r.label(), "2");
  EXPECT_EQ(r.t.component<mouseScript>("Round")->score, 2);
}

TEST(Catching, PausedTouchesNeitherCountNorVibrate) {
  Round r;
  // Vibration is switched on before the pause, so the zero below comes from the pause and not from
  // the default setting.
  r.t->prefs().setInt("vibration", 1);
  r.t->time().timeScale = 0;
  r.t.tap(r.heroOnScreen());
  EXPECT_EQ(r.label(), "0");
  EXPECT_EQ(r.t.device().vibrations, 0);
  r.t->time().timeScale = 1;
  // Sends the hero off after the first frame of the tap, which gives one catch and one vibration
  // instead of two.
  r.t.device().randomQueue = {80};
  r.t.tap(r.heroOnScreen());
  EXPECT_EQ(r.label(), "1");
  EXPECT_EQ(r.t.device().vibrations, 1);
}

TEST(Catching, AFarDistanceIsClampedToThePathEnd) {
  Round r;
  auto* path = need<engine::SplinePath>(r.t->find("Path"), "Path");
  ASSERT_GT(path->length(), 60) << "the path is long enough for most draws";
  // Draws go up to 99 whatever the path's length, so a draw can exceed it. The follower must then
  // stop at the end, not wrap round or run past it.
  r.follower()->setDistance(path->length() + 40);
  EXPECT_FLOAT_EQ(r.follower()->distance(), path->length());
}

TEST(Catching, EachGameSoundsItsOwnCatchAndABurstShowsWhereThePawHit) {
  struct Case {
    std::string game;
    bool weekly;
    std::string sound;
  };
  std::vector<Case> cases;
  // The cases come from the game table itself, so a game added there is tested without a change
  // here.
  for (const auto& g : kBuiltinGames) cases.push_back({std::string(g.name), false, std::string(g.catchSound)});
  // A weekly game still carries a built-in name, here laser, but its own hero makes the round use
  // the default catch sound instead of laser's.
  cases.push_back({"laser", true, std::string(kDefaultCatchSound)});
  std::set<std::string> distinct;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.game + (c.weekly ? " (weekly)" : ""));
    Round r(c.game, c.weekly);
    auto* feedback = need<CatchFeedback>(r.t->find("CatchFeedback"), "CatchFeedback");
    auto* sound = need<engine::SoundSource>(r.t->find("CatchFeedback"), "CatchFeedback");
    ASSERT_TRUE(sound->clip);
    EXPECT_TRUE(sound->clip->path().ends_with(c.sound));
    EXPECT_FALSE(sound->isPlaying());
    engine::GameObject* burst = r.t.object("CatchBurst");
    EXPECT_FALSE(burst->activeSelf());
    // The weekly case is left out because the set's size is compared with the number of built-in
    // games.
    if (!c.weekly) distinct.insert(c.sound);

    r.t.frames(1);
    // Recorded before the touch: the catch moves the hero to 90 at once, while the burst has to
    // appear at the old place.
    const engine::Vec2 caughtAt = need(r.t->find("Mouse"), "Mouse")->worldPosition();
    r.t.device().randomQueue = {90};
    r.t->input().fingerDown(0, r.heroOnScreen());
    r.t.frames(1);
    ASSERT_EQ(r.label(), "1");
    EXPECT_TRUE(sound->isPlaying());
    EXPECT_FALSE(sound->loop);
    EXPECT_TRUE(burst->activeSelf());
    EXPECT_NEAR(burst->worldPosition().x, caughtAt.x, 1e-3);
    EXPECT_NEAR(burst->worldPosition().y, caughtAt.y, 1e-3);
    r.t->input().fingerUp(0, {0, 0});
    r.t.frames(10);
    // The pieces fly out and fade, then the burst is gone.
    auto* piece = burst->children().front()->getComponent<engine::SpriteRenderer>();
    // The offset is local to the burst, so it measures how far the piece has flown from the point
    // of the hit.
    EXPECT_GT(burst->children().front()->transform().localPosition.x, 0.5f);
    r.t.frames(15);
    EXPECT_LT(piece->color.a, 255);
    r.t.frames(15);
    // The burst is gone 40 frames after the catch frame, about two thirds of a second at 60 Hz.
    EXPECT_FALSE(burst->activeSelf());
    // Still 1 after all those frames: the feedback ran once for the one catch.
    EXPECT_EQ(feedback->feedbackCount(), 1);
  }
  EXPECT_EQ(distinct.size(), kBuiltinGames.size()) << "every built-in game sounds different";
}

namespace {

// Pixels of two screenshots of one frame: how many differ at all, and how many differ in
// lightness by more than a third of the scale (what stands out whatever the colours).
struct Difference {
  int changed = 0, contrasting = 0;
};

// If a file cannot be read or the sizes differ, both counts stay 0. The caller expects large
// counts, so such a failure fails the test instead of passing unnoticed.
Difference compareShots(const std::string& a, const std::string& b) {
  auto load = [](const std::string& path) {
    SDL_Surface* raw = IMG_Load(path.c_str());
    // RGBA32 fixes the byte order in memory as red, green, blue, alpha on any platform, which the
    // indexing below depends on.
    SDL_Surface* rgba = raw ? SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0) : nullptr;
    // The converted surface is a separate one, so the loaded one can go; SDL accepts null here.
    // The caller frees the result.
    SDL_FreeSurface(raw);
    return rgba;
  };
  SDL_Surface* x = load(a);
  SDL_Surface* y = load(b);
  Difference d;
  if (x && y && x->w == y->w && x->h == y->h) {
    // Rec. 709 weights applied to the stored values as they are. Against black, full green gives
    // about 182 and full red about 54, so red alone does not count as contrasting.
    auto luma = [](const uint8_t* p) { return 0.2126f * p[0] + 0.7152f * p[1] + 0.0722f * p[2]; };
    for (int row = 0; row < x->h; ++row)
      for (int col = 0; col < x->w; ++col) {
        // Rows are stepped by pitch, not by width times 4, because SDL may pad the end of a row.
        const auto* p = static_cast<const uint8_t*>(x->pixels) + row * x->pitch + col * 4;
        const auto* q = static_cast<const uint8_t*>(y->pixels) + row * y->pitch + col * 4;
        // The three channel differences are summed: 8 + 8 + 8 = 24 is still ignored, 9 + 8 + 8 =
        // 25 counts.
        if (std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]) > 24) ++d.changed;
        // 85 is a third of 255.
        if (std::fabs(luma(p) - luma(q)) > 85) ++d.contrasting;
      }
  }
  SDL_FreeSurface(x);
  SDL_FreeSurface(y);
  return d;
}

}  // namespace

TEST(Catching, TheBurstStandsOutOnEveryBackgroundAndTheHeroPops) {
  for (const auto& g : kBuiltinGames) {
    SCOPED_TRACE(g.name);
    Round r(std::string(g.name));
    auto* feedback = need<CatchFeedback>(r.t->find("CatchFeedback"), "CatchFeedback");
    engine::GameObject* mouse = r.t->find("Mouse");
    auto* sprite = mouse->getComponent<engine::SpriteRenderer>();
    // Size and radius are noted before the catch, as the swelling works on the sprite's size.
    const engine::Vec2 drawn = sprite->size;
    const float radius = need<engine::CircleCollider2D>(mouse, "mouse")->radius;
    r.t->input().fingerDown(0, r.heroOnScreen());
    r.t.frames(1);
    // Released before another frame runs, so the touch lasts exactly one frame and gives one catch
    // wherever the hero lands.
    r.t->input().fingerUp(0, {0, 0});
    ASSERT_EQ(r.label(), "1");
    r.t.frames(9);
    // Where it lands the hero swells for a moment; what it takes to catch it does not change.
    EXPECT_GT(feedback->heroScale(), 1.3f);
    EXPECT_GT(sprite->size.x, drawn.x * 1.3f);
    // Scaling the object instead of the sprite would enlarge the area that can be touched; the
    // radius and the world scale show that this does not happen.
    EXPECT_EQ(need<engine::CircleCollider2D>(mouse, "mouse")->radius, radius);
    EXPECT_EQ(mouse->worldScale().x, 1.f);
    // The same frame with and without the burst: what differs is the burst alone.
    const std::string with = r.t.dataDir() + "/with.png", without = r.t.dataDir() + "/without.png";
    ASSERT_TRUE(r.t->screenshot(with));
    engine::GameObject* burst = r.t.object("CatchBurst");
    // No frame runs between the two screenshots, so the hero, its swelling and the background are
    // identical in both.
    burst->setActive(false);
    ASSERT_TRUE(r.t->screenshot(without));
    // Switched back on so that the rest of the effect plays out normally.
    burst->setActive(true);
    // Pale stars on a pale background changed some 15 000 pixels and left 2 000 contrasting.
    const Difference d = compareShots(with, without);
    // The first limit asks for a burst that is large enough, the second for one that differs in
    // lightness and not just in hue.
    EXPECT_GT(d.changed, 50000);
    EXPECT_GT(d.contrasting, 25000);

    r.t.frames(20);
    EXPECT_EQ(feedback->heroScale(), 1.f);
    // Compared for exact equality: a small remainder after each catch would add up over a round.
    EXPECT_EQ(sprite->size.x, drawn.x);
    EXPECT_EQ(sprite->size.y, drawn.y);
  }
}

TEST(Analytics, ActivatedOnceBeforeTheFirstScene) {
  TestApp t;
  bool activatedWhenBuilt = false;
  // The flag is set while the first scene is being built, which is the moment activation must
  // already have happened; checking after the load could not tell the order.
  t->registerScene("First", [&](engine::App&, engine::Scene&) { activatedWhenBuilt = !t.events().activations.empty(); });
  t->loadSceneNow("First");
  t->loadSceneNow(scenenames::kRoundScene);
  EXPECT_TRUE(activatedWhenBuilt);
  // Two scenes have been loaded by now, so a single entry shows that a scene change does not
  // activate again.
  ASSERT_EQ(t.events().activations.size(), 1u);
  const auto& s = t.events().activations[0];
  EXPECT_EQ(s.apiKey.size(), 36u);
  EXPECT_FALSE(s.firstActivationAsUpdate);
  EXPECT_EQ(s.sessionTimeoutSeconds, 300);
  EXPECT_TRUE(s.crashReporting);
  EXPECT_TRUE(s.dataSending);
  EXPECT_FALSE(s.locationTracking);
  EXPECT_FALSE(s.appVersion.empty());
}
