// The hero's pace: speed bands and adaptive speed, freezes and darts, the cover, the lure.
#include <gtest/gtest.h>

#include <cmath>

#include "engine/Audio.h"
#include "engine/Automation.h"
#include "engine/Physics.h"
#include "engine/Prefs.h"
#include "engine/Render.h"
#include "engine/Spline.h"
#include "engine/Ui.h"
#include "core/PrefKeys.h"
#include "round/HeroPace.h"
#include "round/mouseScript.h"
#include "scenes/Scenes.h"
#include "tests/support/TestApp.h"

using testing_support::TestApp;
using testing_support::need;
using Phase = HeroPace::Phase;

namespace {

// The fields are given in the order speed band, adaptive speed, prey behaviour. With the defaults
// the hero runs in the normal band without adapting, but freezes, darts and hides, so tests that
// need an undisturbed run pass 0 as the third value.
struct Prefs {
  int speed = 1;
  int adaptive = 0;
  int prey = 1;
};

// A round of the cheese game with the given preferences stored before it starts.
struct PaceRound {
  explicit PaceRound(Prefs p = {}) {
    t->prefs().setInt(prefkeys::kHeroSpeed, p.speed);
    t->prefs().setInt(prefkeys::kAdaptiveSpeed, p.adaptive);
    t->prefs().setInt(prefkeys::kPreyPauses, p.prey);
    t.app().registerScene("Boot", [](engine::App& a, engine::Scene& s) {
      scenes::presetBuiltinGame(a, scenes::ensureGameInfo(a, s), "cheese");
    });
    t->loadSceneNow("Boot");
    t->loadSceneNow(scenenames::kRoundScene);
    t.frames(1);
  }
  HeroPace* pace() { return need<HeroPace>(t->find("Round"), "Round"); }
  engine::SplineFollower* follower() { return need<engine::SplineFollower>(t->find("Path"), "Path"); }
  engine::GameObject* mouse() { return t->find("Mouse"); }
  int score() { return need<mouseScript>(t->find("Round"), "Round")->score; }
  void seconds(float s) { t.frames(static_cast<int>(s * 60 + 0.5f)); }
  engine::Vec2 heroOnScreen() { return *engine::screenPointOf(t.app(), *mouse()); }
  TestApp t;
};

// Distance travelled along the loop from a to b, forwards.
float travelled(float a, float b, float length) { return b >= a ? b - a : b + length - a; }

}  // namespace

TEST(HeroPace, NormalWithoutAdaptingIsTheUsualSpeed) {
  PaceRound r({1, 0, 0});
  for (int i = 0; i < 10; ++i) {
    r.seconds(3);
    EXPECT_FLOAT_EQ(r.follower()->speed, 4.5f);
  }
  EXPECT_EQ(r.pace()->phase(), Phase::Run) << "no freezes with prey behaviour off";
  EXPECT_FALSE(r.t.object("Cover")->activeSelf()) << "no cover with prey behaviour off";
  EXPECT_TRUE(HeroPace::band(0).high < HeroPace::band(1).base && HeroPace::band(1).high <= HeroPace::band(2).low);
  EXPECT_FLOAT_EQ(HeroPace::band(7).base, 4.5f) << "an unknown stored value reads as normal";
}

TEST(HeroPace, AFastCatDrivesTheSpeedToTheTopOfItsBandAndASlowCatToTheBottom) {
  for (int speed : {0, 1, 2}) {
    SCOPED_TRACE(speed);
    PaceRound r({speed, 1, 0});
    const HeroPace::Band band = HeroPace::band(speed);
    EXPECT_FLOAT_EQ(r.pace()->speed(), band.base);
    // A fast cat: a catch every second.
    for (int i = 0; i < 12; ++i) {
      // Twelve catches a second apart are enough to reach the top of any band. The limit is
      // checked after each one, so overshooting on the way would be noticed even if the final
      // value were right.
      const int before = r.score();
      r.t.tap(r.heroOnScreen());
      ASSERT_GT(r.score(), before) << "catch " << i;
      r.seconds(1);
      EXPECT_LE(r.pace()->speed(), band.high);
    }
    EXPECT_FLOAT_EQ(r.pace()->speed(), band.high);
    // The follower's own speed is compared too, because that is what moves the hero; the pace's
    // number alone would not show that it was passed on.
    EXPECT_FLOAT_EQ(r.follower()->speed, band.high);
    // Then a slow cat: nothing caught for a minute.
    for (int i = 0; i < 12; ++i) {
      // Twelve steps of 5 seconds make a minute without a catch. It starts from the top of the
      // band, so the fall covers its whole width.
      r.seconds(5);
      EXPECT_GE(r.pace()->speed(), band.low);
    }
    EXPECT_FLOAT_EQ(r.pace()->speed(), band.low);
  }
}

TEST(HeroPace, SlowCatchesDoNotSpeedTheHeroUp) {
  PaceRound r({1, 1, 0});
  // A catch every 5 s: not quick, and not a long miss either.
  for (int i = 0; i < 6; ++i) {
    r.seconds(5);
    r.t.tap(r.heroOnScreen());
  }
  EXPECT_FLOAT_EQ(r.pace()->speed(), 4.5f);
}

TEST(HeroPace, AFreezeHoldsTheDistanceThenTheHeroDarts) {
  PaceRound r;
  r.pace()->lureAfterSeconds = 1e9f;  // the untouched minutes here are about freezes only
  const float length = r.follower()->path->length();
  for (int freezes = 0; freezes < 3; ++freezes) {
    ASSERT_TRUE(r.t.runUntil([&] { return r.pace()->phase() == Phase::Freeze; }, 60 * 10));
    const float held = r.follower()->distance();
    int frames = 0;
    while (r.pace()->phase() == Phase::Freeze) {
      r.t.frames(1);
      if (r.pace()->phase() == Phase::Freeze) {
        EXPECT_FLOAT_EQ(r.follower()->distance(), held);
      }
      ++frames;
    }
    EXPECT_GE(frames, 25) << "at least half a second";
    EXPECT_LE(frames, 95);
    ASSERT_EQ(r.pace()->phase(), Phase::Dart);
    const float from = r.follower()->distance();
    r.t.frames(20);
    // A dart runs at twice the speed (allow a frame either way for the switch).
    EXPECT_NEAR(travelled(from, r.follower()->distance(), length), 2 * 4.5f * 20 / 60, 2 * 4.5f / 60 + 1e-3f);
    r.t.frames(30);
    EXPECT_EQ(r.pace()->phase(), Phase::Run);
  }
}

TEST(HeroPace, TheHeroStopsBehindTheCoverAndATouchThereStillCatches) {
  PaceRound r;
  ASSERT_TRUE(r.t.runUntil([&] { return r.pace()->phase() == Phase::Hide; }, 60 * 240));
  const engine::Vec2 hero = r.mouse()->worldPosition();
  const engine::Vec2 cover = r.t.object("Cover")->worldPosition();
  EXPECT_LT((hero - cover).length(), 1.2f) << "hidden where the cover stands";
  EXPECT_GT(r.t.component<engine::SpriteRenderer>("Cover")->sortingOrder,
            need<engine::SpriteRenderer>(r.mouse(), "Mouse")->sortingOrder)
      << "the cover is drawn over the hero";
  const float held = r.follower()->distance();
  r.t.frames(20);
  EXPECT_FLOAT_EQ(r.follower()->distance(), held);
  const int before = r.score();
  r.t.tap(r.heroOnScreen());
  EXPECT_GT(r.score(), before);
  EXPECT_EQ(r.pace()->phase(), Phase::Run) << "a caught hero runs on from where it landed";
}

TEST(HeroPace, AStillHeroIsCaughtLikeARunningOne) {
  PaceRound r;
  ASSERT_TRUE(r.t.runUntil([&] { return r.pace()->phase() == Phase::Freeze; }, 60 * 10));
  const int before = r.score();
  r.t.tap(r.heroOnScreen());
  EXPECT_GT(r.score(), before);
}

TEST(HeroPace, TwentySecondsWithoutATouchCallTheCatAndTheHeroRunsToTheMiddle) {
  PaceRound r;  // the cover stands by the middle: the hero waits clear of it
  // A paw anywhere keeps the lure away.
  for (int i = 0; i < 6; ++i) {
    r.seconds(10);
    r.t.tap({40, 1040});
  }
  EXPECT_EQ(r.pace()->lures(), 0);

  auto* lure = need<engine::SoundSource>(r.t->find("Round"), "Round");
  auto* loop = r.mouse()->getComponent<engine::SoundSource>();
  const float loopVolume = loop->volume;
  EXPECT_FALSE(lure->isPlaying());
  r.seconds(19.8f);
  EXPECT_EQ(r.pace()->lures(), 0);
  // From twenty seconds on (a few frames' margin), the call comes on the first frame the hero is
  // clear of the middle of the screen.
  for (int frame = 0; frame < 60 && r.pace()->lures() == 0; ++frame) {
    const bool due = frame >= 18 && r.mouse()->worldPosition().length() >= r.pace()->lureMinRun + 0.5f;
    r.t.frames(1);
    if (due) {
      EXPECT_EQ(r.pace()->lures(), 1) << "clear of the middle " << frame << " frames past 19.8 s";
      break;
    }
  }
  ASSERT_TRUE(r.t.runUntil([&] { return r.pace()->lures() == 1; }, 60 * 5));
  EXPECT_EQ(r.pace()->phase(), Phase::Lure);
  EXPECT_TRUE(lure->isPlaying());
  EXPECT_EQ(lure->clip, loop->clip) << "the hero's own sound";
  EXPECT_FALSE(lure->loop);
  EXPECT_GE(lure->volume, 3 * loop->volume) << "the call stands well over the loop";

  // A run of its own all the way to the middle of the screen, a wait there in the open (not
  // behind the cover), and back to the path at its point nearest the middle.
  const engine::Vec2 middle = r.t->mainCamera()->screenToWorld({960, 540});
  std::vector<engine::Vec2> run{r.mouse()->worldPosition()};
  while (r.pace()->phase() == Phase::Lure && run.size() < 60 * 10) {
    r.t.frames(1);
    run.push_back(r.mouse()->worldPosition());
  }
  EXPECT_EQ(r.pace()->phase(), Phase::Run);
  size_t arrived = 0;
  while (arrived + 1 < run.size() && (run[arrived + 1] - run[arrived]).length() > 1e-4f) ++arrived;
  ASSERT_LT(arrived + 1, run.size()) << "the hero stopped";
  const engine::Vec2 waited = run[arrived];
  EXPECT_LT((waited - middle).length(), 2.f) << "in the middle";
  EXPECT_GE((run.front() - waited).length(), 3.f) << "300 pixels and more";
  EXPECT_GE(arrived, 20u) << "a run the cat can follow, not a jump";
  for (size_t i = 1; i < arrived; ++i) EXPECT_LT((waited - run[i]).length(), (waited - run[i - 1]).length());
  size_t left = arrived;
  while (left < run.size() && (run[left] - waited).length() <= 1e-4f) ++left;
  EXPECT_GE(left - arrived, 80u) << "a pause in the middle";
  const engine::Vec2 cover = need(r.t->findPath("Cover"), "Cover")->worldPosition();
  EXPECT_TRUE(std::fabs(waited.x - cover.x) > 2.4f || std::fabs(waited.y - cover.y) > 2.1f) << "not behind the leaves";
  EXPECT_TRUE(r.follower()->enabled());
  EXPECT_FLOAT_EQ(loop->volume, loopVolume) << "the loop is back to its volume";
  const float d = r.follower()->distance();
  r.t.frames(10);
  EXPECT_NE(r.follower()->distance(), d) << "running along the path again";

  // Still nobody: another call twenty seconds later.
  r.seconds(20.5f);
  EXPECT_EQ(r.pace()->lures(), 2);
}

TEST(HeroPace, APausedRoundNeitherFreezesNorLures) {
  PaceRound r({1, 1, 1});
  // Adaptive speed and prey behaviour are both on, and a minute of frames would be enough to slow
  // the hero and call the cat more than once. With game time stopped, none of it may happen.
  r.t->time().timeScale = 0;
  const float d = r.follower()->distance();
  r.seconds(60);
  EXPECT_EQ(r.pace()->lures(), 0);
  EXPECT_FLOAT_EQ(r.pace()->speed(), 4.5f) << "no slow-down for paused time";
  EXPECT_FLOAT_EQ(r.follower()->distance(), d);
}
