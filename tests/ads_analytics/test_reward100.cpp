// The shop view's rewarded coin offer.
#include <gtest/gtest.h>

#include <limits>

#include "ads_analytics/reward100Manager.h"
#include "engine/Localization.h"
#include "engine/Prefs.h"
#include "core/PrefKeys.h"
#include "scenes/Scenes.h"
#include "tests/ads_analytics/AdsFixture.h"

using adstest::kShopId;

namespace {

// Builds the offer and its two coin counters in the blank scene. The ad start-up is a separate
// step, so a test can open the offer before or after the shop unit exists.
class Reward100Test : public adstest::AdsFixture {
 protected:
  // The offer: a label with a translation key and the manager, plus two coin counters.
  reward100Manager* addOffer(const std::string& key = "nope") {
    engine::GameObject* root = t->activeScene()->createObject("Offer");
    root->addComponent<engine::UiLabel>();
    root->addComponent<engine::LocalizedText>()->key = key;
    coins = t->activeScene()->createObject("Coins")->addComponent<engine::UiLabel>();
    shopCoins = t->activeScene()->createObject("Coins2")->addComponent<engine::UiLabel>();
    // The counters are created first because Parts takes the objects themselves. The third part is
    // the session's own slot for the shop unit, empty until the start-up succeeds, so an offer
    // made earlier can still find the unit later.
    offer = root->addComponent<reward100Manager>(
        reward100Manager::Parts{*coins, *shopCoins, scenes::gameSession(t.app()).menu.rewardedCoinsFromShop});
    t.frames(1);
    return offer;
  }
  // Leaves the shop unit created with one load requested but not finished, so it is not ready
  // until finishLoad().
  void startAds() {
    addScript();
    ads->completeInit();
  }
  // Needs startAds() first, since it dereferences the unit.
  services::FakeRewardedAd& shop() { return *ads->rewarded(kShopId); }
  std::string key() { return offer->getComponent<engine::LocalizedText>()->key; }

  reward100Manager* offer = nullptr;
  engine::UiLabel* coins = nullptr;
  engine::UiLabel* shopCoins = nullptr;
};

TEST_F(Reward100Test, LabelFollowsTheShopUnitsReadiness) {
  // Starts from the "watch" key, so the change to "nope" proves that the manager set it.
  addOffer("watch");
  t.frames(2);
  EXPECT_EQ(key(), "nope");  // no unit at all
  startAds();
  ads->finishLoad(kShopId);
  t.frames(2);
  EXPECT_EQ(key(), "watch");
  shop().ready = false;
  t.frames(2);
  EXPECT_EQ(key(), "nope");

  offer->getComponent<engine::LocalizedText>()->key = "something else";  // any other name is left alone
  shop().ready = true;
  t.frames(2);
  EXPECT_EQ(key(), "something else");
}

TEST_F(Reward100Test, RewardAdds49CoinsReportsAndRefreshesBothCounters) {
  t->prefs().setInt(prefkeys::kCoins, 120);
  startAds();
  addOffer();
  t.events().clear();
  // 120 stored coins plus 49 make 169, which must reach the preference and both labels without a
  // further frame.
  ads->earnReward(kShopId);
  EXPECT_EQ(t->prefs().getInt(prefkeys::kCoins, 0), 169);
  EXPECT_EQ(coins->text(), "169");
  EXPECT_EQ(shopCoins->text(), "169");
  EXPECT_EQ(t.events().lastParams("Получили монеты за просмотр рекламы в магазине"),
            std::optional<std::string>(R"({"coins_received":49})"));
  // One load from the start-up and one requested after the reward.
  EXPECT_EQ(shop().loads, 2);
}

TEST_F(Reward100Test, RewardNearTheTopSaturates) {
  const int top = std::numeric_limits<int>::max();
  // Ten below the largest int, a plain addition of 49 would overflow by 39, so the sum has to stop
  // at the limit.
  t->prefs().setInt(prefkeys::kCoins, top - 10);
  startAds();
  addOffer();
  ads->earnReward(kShopId);
  EXPECT_EQ(t->prefs().getInt(prefkeys::kCoins, 0), top);
  EXPECT_EQ(coins->text(), std::to_string(top));
}

TEST_F(Reward100Test, WithoutStoredCoinsTheRewardOnlyRequestsTheNextAd) {
  startAds();
  addOffer();
  // Wipes the consent answer too, which does no harm here because the start-up has already read
  // it. With no coin entry, the reward must not create one, report an event or write the counter.
  t->prefs().deleteAll();
  t.events().clear();
  ads->earnReward(kShopId);
  EXPECT_FALSE(t->prefs().has(prefkeys::kCoins));
  EXPECT_TRUE(t.events().names().empty());
  EXPECT_EQ(coins->text(), "");
  EXPECT_EQ(shop().loads, 2);
}

TEST_F(Reward100Test, OfferOpenedBeforeTheUnitExistedStillGetsItsReward) {
  t->prefs().setInt(prefkeys::kCoins, 0);
  addOffer();
  startAds();
  // Gives the manager a frame to notice the unit that appeared after it and to subscribe.
  t.frames(1);
  ads->earnReward(kShopId);
  EXPECT_EQ(t->prefs().getInt(prefkeys::kCoins, 0), 49);
  // Exactly one handler: a second subscription would pay the 49 coins twice for one ad.
  EXPECT_EQ(shop().rewardEarned.size(), 1u);

  // Destroying the offer must remove its handler, so the reward that follows leaves the balance at
  // 49.
  t->loadSceneNow("Blank");
  EXPECT_EQ(shop().rewardEarned.size(), 0u);
  ads->earnReward(kShopId);
  EXPECT_EQ(t->prefs().getInt(prefkeys::kCoins, 0), 49);
}

TEST_F(Reward100Test, ButtonShowsAReadyAdOrWarnsAndRequestsALoad) {
  startAds();
  addOffer();
  offer->onClickRewarded100();
  offer->onClickRewarded100();
  EXPECT_EQ(t->log().count("Rewarded video is not ready"), 2u);
  // One load from the start-up plus one for each of the two refused clicks.
  EXPECT_EQ(shop().loads, 3);
  EXPECT_EQ(shop().shows, 0);
  ads->finishLoad(kShopId);
  offer->onClickRewarded100();
  EXPECT_EQ(shop().shows, 1);
}

}  // namespace
