// The end-of-round panel: coins, the double-reward offer, the interstitial and its handlers.
#include <gtest/gtest.h>

#include <limits>

#include "engine/Automation.h"
#include "engine/Input.h"
#include "core/PrefKeys.h"
#include "tests/round/RoundFixture.h"

using testing_support::need;

using roundtest::kInterstitialId;
using roundtest::kRewardedId;

namespace {

// Drives the end-of-round panel inside a real round scene and checks the coin balance, the earned
// label and which of the offer and play-again buttons is up. The order in openPanel matters: the
// balance is stored before the scene loads, and the ad's readiness and the score text are set
// before showEndPanel, because the panel reads them as it opens. The tests then click buttons or
// call the fake ad directly, and fire its reward, close and failure notices by hand. The app and
// the fake ads live for a whole test, so loops compare show and load counts with a baseline.
class EndPanelTest : public roundtest::RoundFixture {
 protected:
  // A round of `catches` with `coins` stored; the rewarded ad ready or not when the panel opens.
  void openPanel(int catches, int coins, bool rewardedReady) {
    t->prefs().setInt(prefkeys::kCoins, coins);
    openRound();
    t.frames(1);
    ads->setReady(kRewardedId, rewardedReady);
    // The panel takes the number of catches from this label's text, so writing it stands in for
    // playing the round.
    score()->setText(std::to_string(catches));
    timer()->showEndPanel();
    t.frames(1);
  }
  // The fallback of -1 keeps a missing balance distinct from a stored zero.
  int coins() { return t->prefs().getInt(prefkeys::kCoins, -1); }
  std::string earned() { return need<engine::UiLabel>(obj("EndCanvas/EndPanel/Card/Earned"), "EndCanvas/EndPanel/Card/Earned")->text(); }
  bool offerShown() { return obj("EndCanvas/EndPanel/Card/Offer")->activeSelf(); }
  bool playAgainShown() { return obj("EndCanvas/EndPanel/Card/PlayAgain")->activeSelf(); }
  services::FakeRewardedAd& rewarded() { return *ads->rewarded(kRewardedId); }
};

TEST_F(EndPanelTest, CreditsTheCatchesThenTwiceThemAfterTheReward) {
  openPanel(7, 100, true);
  EXPECT_EQ(coins(), 107);
  EXPECT_EQ(earned(), "7");
  EXPECT_TRUE(offerShown());
  EXPECT_FALSE(playAgainShown());

  t.click("EndCanvas/EndPanel/Card/Offer/Watch");
  EXPECT_EQ(rewarded().shows, 1);
  ads->earnReward(kRewardedId);
  // The reward adds 14 on top of the 7 already credited: 100 + 7 + 14 = 121. The label shows the
  // 14 alone, not the sum of 21.
  EXPECT_EQ(coins(), 121);
  EXPECT_EQ(earned(), "14");
  EXPECT_EQ(t.events().names("second"), std::vector<std::string>{"Получили Х2 монет за просмотр рекламы"});
  // The panel has switched on the reward notice by itself; no close notice has been sent yet.
  EXPECT_FALSE(offerShown());
  EXPECT_TRUE(playAgainShown());
  EXPECT_TRUE(obj("EndCanvas/EndPanel/Card/Confetti")->activeSelf());
}

TEST_F(EndPanelTest, RewardAndClosedNoticesInEitherOrderEndTheSame) {
  for (bool rewardFirst : {true, false}) {
    SCOPED_TRACE(rewardFirst);
    openPanel(7, 100, true);
    // Taken after the panel opens, so that just the load caused by the close notice is counted.
    const int loadsBefore = rewarded().loads;
    // Showing the ad directly leaves the notices as the sole thing that can change the panel.
    rewarded().show();
    if (rewardFirst) ads->earnReward(kRewardedId);
    ads->close(kRewardedId);
    if (!rewardFirst) ads->earnReward(kRewardedId);
    EXPECT_EQ(coins(), 121);
    EXPECT_TRUE(playAgainShown());
    EXPECT_FALSE(offerShown());
    EXPECT_EQ(rewarded().loads, loadsBefore + 1);  // the closed ad asks for the next one
  }
}

TEST_F(EndPanelTest, ClosedWithoutRewardCreditsNothingMore) {
  openPanel(7, 100, true);
  rewarded().show();
  ads->close(kRewardedId);
  EXPECT_EQ(coins(), 107);
  EXPECT_EQ(earned(), "7");
  EXPECT_TRUE(playAgainShown());
}

TEST_F(EndPanelTest, NoAdReadyGoesStraightToPlayAgainAndTheOfferDoesNothing) {
  openPanel(5, 10, false);
  EXPECT_EQ(coins(), 15);
  EXPECT_TRUE(playAgainShown());
  EXPECT_FALSE(offerShown());
  // The hidden offer cannot be clicked, so the handler is called directly; it has to check
  // readiness itself.
  endPanel()->showRewardedAd();
  EXPECT_EQ(rewarded().shows, 0);
}

TEST_F(EndPanelTest, BalanceNearTheTopSaturates) {
  const int top = std::numeric_limits<int>::max();
  openPanel(7, top - 3, true);
  // top - 3 + 7 would pass the int limit by 4, so the sum has to stop at the limit instead of
  // wrapping to a negative balance.
  EXPECT_EQ(coins(), top);
  EXPECT_EQ(need<engine::UiLabel>(obj("EndCanvas/EndPanel/Card/Coins"), "EndCanvas/EndPanel/Card/Coins")->text(), std::to_string(top));
  rewarded().show();
  ads->earnReward(kRewardedId);
  // The reward's further 14 arrive when the balance is already full and must leave it there.
  EXPECT_EQ(coins(), top);
}

TEST_F(EndPanelTest, WithoutStoredCoinsNothingIsAdded) {
  // openPanel is not used here because it would store a balance.
  openRound();
  t.frames(1);
  score()->setText("7");
  timer()->showEndPanel();
  t.frames(1);
  // Opening the panel must not create the key either, not even with a zero.
  EXPECT_FALSE(t->prefs().has(prefkeys::kCoins));
  EXPECT_EQ(need<engine::UiLabel>(obj("EndCanvas/EndPanel/Card/Coins"), "EndCanvas/EndPanel/Card/Coins")->text(), "");
}

TEST_F(EndPanelTest, DecliningShowsTheInterstitialOnlyAfterAnOddCountOfTimedRounds) {
  for (int played : {0, 1, 2, 3}) {
    SCOPED_TRACE(played);
    // Stored before the panel opens; 1 and 3 lead to the interstitial, 0 and 2 skip it.
    t->prefs().setInt(prefkeys::kPlayedFree, played);
    openPanel(3, 0, true);
    auto& inter = *ads->interstitial(kInterstitialId);
    inter.ready = true;
    const int shows = inter.shows, loads = inter.loads;
    t.click("EndCanvas/EndPanel/Card/Offer/NoThanks");
    if (played % 2) {
      EXPECT_EQ(inter.shows, shows + 1);
      // While the interstitial is up, play-again stays hidden; its close notice is what brings the
      // button.
      EXPECT_FALSE(playAgainShown());
      ads->close(kInterstitialId);
      EXPECT_EQ(inter.loads, loads + 1);
    } else {
      EXPECT_EQ(inter.shows, shows);
    }
    EXPECT_TRUE(playAgainShown());
  }
}

TEST_F(EndPanelTest, LoadFailureIsLoggedAndLeadsToPlayAgainWithoutANewLoad) {
  openPanel(2, 0, true);
  const int loads = rewarded().loads;
  ads->failLoad(kRewardedId, 204, "No fill");
  EXPECT_TRUE(t.logContains("Rewarded video failed to load: No fill"));
  EXPECT_TRUE(playAgainShown());
  // A failed load must not request another at once, or a lasting failure would loop.
  EXPECT_EQ(rewarded().loads, loads);
}

TEST_F(EndPanelTest, NoticesAfterThePanelIsGoneReachNothing) {
  openPanel(7, 100, true);
  endPanel()->reload();
  t.frames(2);
  EXPECT_FALSE(obj("EndCanvas/EndPanel")->activeSelf());  // the new round's panel waits to be opened
  EXPECT_EQ(score()->text(), "0");
  // Handlers left on the ads would outlive the panel they belong to, so all three lists must be
  // empty after the reload.
  EXPECT_EQ(rewarded().rewardEarned.size(), 0u);
  EXPECT_EQ(rewarded().closed.size(), 0u);
  EXPECT_EQ(ads->interstitial(kInterstitialId)->closed.size(), 0u);
  ads->earnReward(kRewardedId);
  ads->close(kRewardedId);
  ads->close(kInterstitialId);
  // A reward that still reached a handler would have made this 121.
  EXPECT_EQ(coins(), 107);
}

TEST_F(EndPanelTest, PawsOnTheOpenPanelCatchNothing) {
  // Opened by the owner's held control after a few catches: the hero leaves with the round.
  t->prefs().setInt(prefkeys::kCoins, 100);
  openRound();
  t.frames(3);
  ads->setReady(kRewardedId, false);
  for (int i = 0; i < 2; ++i) {
    t.click("Mouse");
    t.frames(2);
  }
  const std::string caught = score()->text();
  ASSERT_NE(caught, "0");
  engine::GameObject* mouse = obj("Mouse");
  // Taken while the hero is still in play, since ending the round deactivates it.
  const engine::Vec2 heroAt = *engine::screenPointOf(t.app(), *mouse);
  t.click("HUD/EndButton");
  ASSERT_TRUE(obj("EndCanvas/EndPanel")->activeSelf());
  EXPECT_FALSE(mouse->activeInHierarchy());
  // Paws where the hero was and where it would be now, tapped and held, for two seconds.
  for (int i = 0; i < 120; ++i) {
    // Fingers 1 and 2 alternate as one-frame taps, while finger 3 stays down for ten frames at a
    // time, so both fresh and held touches are tried.
    t->input().fingerDown(1 + i % 2, *engine::screenPointOf(t.app(), *mouse));
    t->input().fingerDown(3, heroAt);
    t.frames(1);
    t->input().fingerUp(1 + i % 2, heroAt);
    if (i % 10 == 9) t->input().fingerUp(3, heroAt);
  }
  t.frames(2);
  EXPECT_EQ(score()->text(), caught);
  EXPECT_EQ(earned(), caught);
  // The balance grows by the catches exactly once, however many touches follow.
  EXPECT_EQ(coins(), 100 + std::stoi(caught));
}

}  // namespace
