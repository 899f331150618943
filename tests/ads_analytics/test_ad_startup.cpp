// The once-per-process ad start-up, impression revenue and the endless-round rewarded ad.
#include <gtest/gtest.h>

#include "engine/Prefs.h"
#include "core/PrefKeys.h"
#include "scenes/Scenes.h"
#include "tests/ads_analytics/AdsFixture.h"

using adstest::kInfiniteId;
using adstest::kShopId;

namespace {

// Adds nothing to the shared fixture, whose set-up stores the consent answer 1, so the first
// addScript() lets the start-up go ahead. Tests that need another answer or another build kind
// make their own TestApp instead.
class AdStartupTest : public adstest::AdsFixture {};

TEST_F(AdStartupTest, ConsentIsGivenExactlyWhenTheStoredValueIsOne) {
  struct Case {
    std::optional<int> stored;
    bool consent;
  };
  // Absent: the owner has not answered yet, so nothing is told and nothing starts.
  for (const Case& c : {Case{std::nullopt, false}, Case{1, true}, Case{0, false}, Case{2, false}, Case{-1, false}}) {
    // The start-up runs once per app, so each case needs a fresh one. The fixture's own app would
    // not do, as its consent is already stored as 1.
    testing_support::TestApp app;
    auto fake = std::make_shared<services::FakeAdMediation>();
    app->setService<services::AdMediation>(fake);
    app->registerScene("Blank", [](engine::App&, engine::Scene&) {});
    app->loadSceneNow("Blank");
    // Stored before the controller is added, because the start-up reads the answer during that
    // controller's first frame.
    if (c.stored) app->prefs().setInt(prefkeys::kGdprConsent, *c.stored);
    testing_support::addStandInScript(*app->activeScene());
    app.frames(1);
    if (!c.stored) {
      EXPECT_TRUE(fake->calls.empty());
      EXPECT_TRUE(app.logContains("Ad start-up waits for the owner's answer"));
      continue;
    }
    EXPECT_EQ(fake->consent, c.consent) << std::to_string(*c.stored);
    // The order matters as much as the value: the network has to know the consent before it is
    // initialised. A stored 2, for example, must give "setConsent false" ahead of the initialize
    // call.
    EXPECT_LT(fake->indexOf(std::string("setConsent ") + (c.consent ? "true" : "false")),
              fake->indexOf("initialize 5c3a9e71"));
  }
}

TEST_F(AdStartupTest, StartUpStepsAndUnitsAfterSuccess) {
  // One frame has passed after this, so the start-up has made its calls, but the fake has not
  // answered the initialisation yet.
  Script* s = addScript();
  EXPECT_TRUE(t->screenNeverSleeps());
  EXPECT_FALSE(menuSession().firstFlag);
  EXPECT_EQ(ads->calls, (std::vector<std::string>{"setConsent true", "initialize 5c3a9e71",
                                                  "validateIntegration"}));
  EXPECT_TRUE(t.logContains("Internet reachable: "));
  // Units are made in reply to a successful initialisation. The menu and the session then hold the
  // same endless-round unit, and both units have requested one load.
  ads->completeInit();
  EXPECT_EQ(s->rewardedAd, menuSession().infiniteRewarded);
  ASSERT_NE(ads->rewarded(kInfiniteId), nullptr);
  EXPECT_EQ(ads->rewarded(kInfiniteId)->loads, 1);
  EXPECT_EQ(ads->rewarded(kShopId)->loads, 1);
  // The start-up attaches no reward handler to the shop unit; the shop offer subscribes for itself
  // when it runs.
  EXPECT_EQ(ads->rewarded(kShopId)->rewardEarned.size(), 0u);

  // A later menu controller runs no second start-up.
  addScript();
  EXPECT_EQ(ads->count("initialize 5c3a9e71"), 1u);
  EXPECT_EQ(ads->unitsCreated(kShopId), 1);
}

TEST_F(AdStartupTest, TestSuiteOnlyInDevelopmentBuildsWhenEnabled) {
  struct Case {
    bool development, enabled, expected;
  };
  // Both flags are needed: either one alone must leave the metadata empty and the suite closed.
  for (const Case& c : {Case{true, true, true}, Case{false, true, false}, Case{true, false, false}}) {
    testing_support::TestApp app;
    auto fake = std::make_shared<services::FakeAdMediation>();
    app->setService<services::AdMediation>(fake);
    app->state<services::BuildInfo>().developmentBuild = c.development;
    app->registerScene("Blank", [](engine::App&, engine::Scene&) {});
    app->loadSceneNow("Blank");
    app->prefs().setInt(prefkeys::kGdprConsent, 1);
    testing_support::addStandInScript(*app->activeScene()).enableTestSuite = c.enabled;
    app.frames(1);
    // The suite has to wait for the initialisation to succeed, so nothing may be launched before
    // completeInit().
    EXPECT_EQ(fake->count("launchTestSuite"), 0u);
    fake->completeInit();
    SCOPED_TRACE(std::to_string(c.development) + std::to_string(c.enabled));
    if (c.expected) {
      // The metadata is set ahead of initialize, while the launch itself follows the answer.
      EXPECT_LT(fake->indexOf("setMetaData is_test_suite=enable"), fake->indexOf("initialize 5c3a9e71"));
      EXPECT_EQ(fake->count("launchTestSuite"), 1u);
    } else {
      EXPECT_TRUE(fake->metaData.empty());
      EXPECT_EQ(fake->count("launchTestSuite"), 0u);
    }
  }
}

TEST_F(AdStartupTest, FailedStartUpReportsOneEventAndMakesNoUnits) {
  addScript();
  // Drops the events of the start-up itself, so the exact comparison below sees just the failure
  // event, whose name is built from the code and the message.
  t.events().clear();
  ads->failInit(503, "servers unreachable");
  EXPECT_EQ(t.events().names(), std::vector<std::string>{"FakeMediation Init Failed: 503 - servers unreachable"});
  EXPECT_TRUE(t.logContains("Error code 503: servers unreachable"));
  EXPECT_FALSE(menuSession().infiniteRewarded);
  EXPECT_FALSE(menuSession().rewardedCoinsFromShop);
}

TEST_F(AdStartupTest, ImpressionRevenueIsReportedOnlyWithARevenueValue) {
  addScript();
  ads->completeInit();
  services::ImpressionData data;
  data.adNetwork = "NetA";
  data.adUnit = "unit-x";
  data.precision = "exact";
  data.placement = "end";
  ads->reportImpression(data);  // no revenue
  EXPECT_TRUE(t.events().revenues.empty());
  // Zero is a value, unlike the unset revenue above. The report depends on the field being
  // present, not on the amount being positive, so exactly one revenue entry appears.
  data.revenue = 0.0;
  ads->reportImpression(data);
  ASSERT_EQ(t.events().revenues.size(), 1u);
  const auto& r = t.events().revenues[0];
  EXPECT_EQ(r.amount, 0.0);
  EXPECT_EQ(r.currency, "USD");
  EXPECT_EQ(r.adNetwork, "NetA");
  EXPECT_EQ(r.adUnit, "unit-x");
  EXPECT_EQ(r.placement, "end");
  EXPECT_EQ(r.precision, "exact");
  EXPECT_TRUE(t.logContains("[Impression] Network: NetA, Revenue: $0.0000, Precision: exact, Placement: end"));
  EXPECT_TRUE(t.logContains("Ad revenue reported with all data."));
}

TEST_F(AdStartupTest, StartUpAnswerAfterTheMenuIsGoneStillMakesTheUnits) {
  addScript();
  t->loadSceneNow("Blank");  // the menu controller is destroyed
  t.frames(1);
  // The answer arrives with no menu alive. The units must still land in the session, and nothing
  // may touch the destroyed controller.
  ads->completeInit();
  EXPECT_TRUE(menuSession().infiniteRewarded);
  EXPECT_TRUE(menuSession().rewardedCoinsFromShop);
  EXPECT_EQ(menuSession().infiniteRewarded->rewardEarned.size(), 0u);
}

TEST_F(AdStartupTest, EndlessRoundRewardWorksFromALaterMenuAndStartsTheRound) {
  addScript();
  ads->completeInit();
  t->loadSceneNow("Blank");
  Script* later = addScript();
  auto& unit = *ads->rewarded(kInfiniteId);
  // Still zero although a second menu has started: a menu does not subscribe to an existing unit
  // just by starting, so its handler comes no earlier than its show call.
  EXPECT_EQ(unit.rewardEarned.size(), 0u);  // the first controller's handler went with it

  later->ShowRewardedAdForInfiniteGame();  // not ready: warning and a load
  EXPECT_TRUE(t.logContains("Rewarded video is not ready"));
  // The first load came from the start-up and the second from this refused show. The reward below
  // brings the third, so the next ad is already on its way.
  EXPECT_EQ(unit.loads, 2);
  EXPECT_EQ(unit.shows, 0);

  ads->finishLoad(kInfiniteId);
  later->ShowRewardedAdForInfiniteGame();
  EXPECT_EQ(unit.shows, 1);
  t.events().clear();
  ads->earnReward(kInfiniteId);
  EXPECT_EQ(t.events().names(),
            (std::vector<std::string>{"Получили награду за просмотр рекламы для бесконечного режима", "#StartGame"}));
  EXPECT_EQ(unit.loads, 3);
  // The new scene is checked one frame after the reward. Leaving the menu also removes its
  // handler, so the second reward cannot start another round.
  t.frames(1);
  EXPECT_EQ(t->activeSceneName(), "Scene1");
  EXPECT_EQ(unit.rewardEarned.size(), 0u);
  ads->earnReward(kInfiniteId);  // reaches no one
  EXPECT_EQ(t.events().count("#StartGame"), 1u);
}

}  // namespace
