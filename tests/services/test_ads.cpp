// The desktop ad network: timing from the frame loop, fill, start-up failure, the overlay.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include "engine/App.h"
#include "engine/Ui.h"
#include "services/AdsDesktop.h"
#include "tests/support/TestApp.h"

namespace {

// Each test drives a fresh app frame by frame. Settings are stored before `initialize`, and the
// handlers added here collect start-up results and impressions in members the tests read between
// frames.
class DesktopAdsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    t->registerScene("Blank", [](engine::App&, engine::Scene&) {});
    t->loadSceneNow("Blank");
    t->settings().set("adLoadSeconds", 0.5);
    t->settings().set("adFillRate", 1.0);
    // The cast gives null when the app holds another kind of mediation, which the assertion turns
    // into a clear failure.
    ads = dynamic_cast<services::DesktopAdMediation*>(services::adMediation(t.app()));
    ASSERT_NE(ads, nullptr);
    ads->initSuccess.add([this](const services::AdsConfiguration&) { ++inits; });
    ads->initFailed.add([this](const services::AdsInitError& e) { failure = e; });
    ads->impression.add([this](const services::ImpressionData& d) { impressions.push_back(d); });
  }
  // Returns a loaded unit. The load is asked for before start-up has finished, so the 70 frames
  // cover both waits: at 60 frames a second, two waits of 0.5 s take 60.
  std::shared_ptr<services::RewardedAd> readyRewarded() {
    ads->initialize("app-key");
    auto unit = ads->createRewarded("unit-a");
    unit->load();
    t.frames(70);
    return unit;
  }

  testing_support::TestApp t;
  services::DesktopAdMediation* ads = nullptr;
  int inits = 0;
  std::optional<services::AdsInitError> failure;
  std::vector<services::ImpressionData> impressions;
};

// Nothing may answer inside the call that asked for it. Start-up ends between frames 21 and 40,
// the waiting load between frames 41 and 80.
TEST_F(DesktopAdsTest, StartUpAndLoadsAnswerLaterFromTheFrameLoop) {
  ads->initialize("app-key");
  auto unit = ads->createRewarded("unit-a");
  int loaded = 0;
  unit->loaded.add([&](const services::AdInfo&) { ++loaded; });
  unit->load();  // before start-up finished: waits for it
  EXPECT_EQ(inits, 0);
  t.frames(20);
  EXPECT_EQ(inits, 0);
  t.frames(20);
  EXPECT_EQ(inits, 1);
  EXPECT_EQ(loaded, 0);
  t.frames(40);
  EXPECT_EQ(loaded, 1);
  EXPECT_TRUE(unit->isReady());
}

// A failed start-up must also end the loads waiting on it, so both notices are expected from one
// run.
TEST_F(DesktopAdsTest, NoFillAndStartUpFailureEndInTheirNotices) {
  t->settings().set("adFillRate", 0.0);
  t->settings().set("adInitFails", true);
  ads->initialize("app-key");
  auto unit = ads->createInterstitial("unit-b");
  std::optional<services::AdError> loadError;
  unit->loadFailed.add([&](const services::AdError& e) { loadError = e; });
  unit->load();
  t.frames(100);
  ASSERT_TRUE(failure);
  EXPECT_EQ(inits, 0);
  ASSERT_TRUE(loadError);  // a load without a started network fails rather than hangs
  EXPECT_FALSE(unit->isReady());

  // Fill 0 after a good start-up: "No fill".
  testing_support::TestApp t2;
  // A second app has its own data folder and settings, so the `adInitFails` stored in the first
  // one does not reach it.
  t2->settings().set("adLoadSeconds", 0.1);
  t2->settings().set("adFillRate", 0.0);
  auto* ads2 = services::adMediation(t2.app());
  ads2->initialize("k");
  auto u2 = ads2->createRewarded("u");
  std::optional<services::AdError> err2;
  u2->loadFailed.add([&](const services::AdError& e) { err2 = e; });
  u2->load();
  t2.frames(30);
  ASSERT_TRUE(err2);
  EXPECT_EQ(err2->message, "No fill");
}

TEST_F(DesktopAdsTest, RewardedOverlayCountsDownOnUnscaledTimeThenGrantsAndCloses) {
  auto unit = readyRewarded();
  ASSERT_TRUE(unit->isReady());
  int rewards = 0, closes = 0;
  unit->rewardEarned.add([&](const services::AdInfo&, const services::Reward&) { ++rewards; });
  unit->closed.add([&](const services::AdInfo&) { ++closes; });
  // Scaled time now stands still, so the countdown can finish below just if it runs on unscaled
  // time.
  t->time().timeScale = 0;  // a paused round
  unit->show();
  ASSERT_NE(t->findPath("AdOverlay/Ad"), nullptr);
  EXPECT_FALSE(t.object("AdOverlay/Close")->activeSelf());
  // Two frames are enough for the impression but far too few for the reward.
  t.frames(2);
  ASSERT_EQ(impressions.size(), 1u);
  EXPECT_EQ(impressions[0].adUnit, "unit-a");
  EXPECT_EQ(impressions[0].revenue, std::optional<double>(0.0125));
  EXPECT_EQ(rewards, 0);
  // 300 frames are 5 s at 60 a second, by which time the reward is granted and the close button
  // shows.
  t.frames(5 * 60);
  EXPECT_EQ(rewards, 1);
  EXPECT_TRUE(t.object("AdOverlay/Close")->activeSelf());
  t.click("AdOverlay/Close");
  t.frames(1);
  EXPECT_EQ(closes, 1);
  EXPECT_EQ(t->findPath("AdOverlay"), nullptr);
  // Showing uses the ad up; the unit is not ready again by itself.
  EXPECT_FALSE(unit->isReady());
}

TEST_F(DesktopAdsTest, OverlayHidesTheGameBehindIt) {
  // Whatever the game shows behind the ad, the screenshot is the same.
  engine::GameObject* canvas = t->activeScene()->createObject("GameCanvas");
  canvas->addComponent<engine::Canvas>();
  auto* game = canvas->addComponent<engine::UiImage>();
  auto unit = readyRewarded();
  unit->show();
  t.frames(2);
  const std::string dir = t.dataDir();
  std::vector<std::vector<uint32_t>> shots;
  // Red and cyan differ in all three colour channels, so a backdrop that let a little of the game
  // through would change the sampled pixels.
  for (engine::Color c : {engine::Color{255, 0, 0, 255}, engine::Color{0, 255, 255, 255}}) {
    game->color = c;
    const std::string file = dir + "/shot.png";
    ASSERT_TRUE(t->screenshot(file));
    SDL_Surface* raw = IMG_Load(file.c_str());
    ASSERT_NE(raw, nullptr);
    // RGBA32 has four bytes a pixel, which makes the cast to `uint32_t` and the division of the
    // pitch by 4 valid. With a pitch of 7680, point (5, 5) is index 5 * 7680 / 4 + 5 = 9605.
    SDL_Surface* s = SDL_ConvertSurfaceFormat(raw, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(raw);
    ASSERT_NE(s, nullptr);
    std::vector<uint32_t> px;
    // Corners and edges, where the ad's picture leaves the backdrop showing.
    for (auto [x, y] : {std::pair{5, 5}, std::pair{1910, 1070}, std::pair{960, 1075}, std::pair{3, 540}})
      px.push_back(static_cast<uint32_t*>(s->pixels)[y * s->pitch / 4 + x]);
    SDL_FreeSurface(s);
    shots.push_back(px);
  }
  EXPECT_EQ(shots[0], shots[1]);
}

TEST_F(DesktopAdsTest, NegativeRevenueSettingGivesImpressionsWithoutRevenue) {
  // Set before the ad is loaded and shown; a negative value stands for a network that reports no
  // revenue, so the optional stays empty.
  t->settings().set("adRevenue", -1.0);
  auto unit = readyRewarded();
  unit->show();
  t.frames(2);
  ASSERT_EQ(impressions.size(), 1u);
  EXPECT_FALSE(impressions[0].revenue);
}

TEST_F(DesktopAdsTest, ShowingWithoutAnAdFailsLaterWithAWarning) {
  ads->initialize("app-key");
  auto unit = ads->createInterstitial("unit-c");
  int failures = 0;
  unit->displayFailed.add([&](const services::AdError&, const services::AdInfo&) { ++failures; });
  // No load came first. The failure must not arrive inside `show()`, so the count is still 0 here
  // and becomes 1 after one frame.
  unit->show();
  EXPECT_EQ(failures, 0);
  t.frames(1);
  EXPECT_EQ(failures, 1);
  EXPECT_EQ(t->findPath("AdOverlay"), nullptr);
  EXPECT_TRUE(t.logContains("no ad ready to show for unit-c"));
}

}  // namespace
