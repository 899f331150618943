// The round controller's countdown and end-of-round sequence, and the pause controller.
#include <gtest/gtest.h>

#include "engine/Automation.h"
#include "engine/Render.h"
#include "core/PrefKeys.h"
#include "round/RoundCues.h"
#include "tests/round/RoundFixture.h"
#include "tests/support/TestHttpServer.h"

using testing_support::need;

using roundtest::RoundFixture;

namespace {

using Events = std::vector<std::string>;

// Plays rounds in simulated time and checks how they count down, pause, reward and end. The tests
// advance frames through the fixture, then read the remaining share from fill, whether play is on
// from the Mouse object, and the reports from the recorded events. Competition rounds with a
// finite duration end by themselves, while ordinary ones here run until the end panel or the menu
// is called for. Pausing goes through the shared timeScale, where 0 holds the countdown and 1 lets
// it run. A test that needs the round scene after the countdown sets a player identifier first,
// because without one the round goes straight to the menu.
TEST_F(RoundFixture, CountdownFollowsGameTimeAndStandsStillWhilePaused) {
  t->prefs().setText(prefkeys::kUserId, "player");
  t->settings().set("competitionBaseUrl", testsupport::closedPortUrl());
  openRound(true, GameDuration::Sec30);
  t.frames(1);
  EXPECT_TRUE(obj("HUD/TimerPanel")->activeSelf());
  EXPECT_FALSE(obj("HUD/PauseButton")->activeSelf());

  seconds(15);
  EXPECT_NEAR(fill(), 0.5f, 0.01f);

  t->time().timeScale = 0;
  const float frozen = fill();
  // Longer than the 15 seconds left, so a countdown that ignored timeScale would reach zero here.
  seconds(20);
  EXPECT_EQ(fill(), frozen);
  EXPECT_TRUE(obj("Mouse")->activeSelf());

  t->time().timeScale = 1;
  // 15 + 14.5 makes 29.5 seconds of game time; the 20 paused seconds do not count.
  seconds(14.5f);
  EXPECT_TRUE(obj("Mouse")->activeSelf()) << "ended early";
  // Stop at the frame the countdown ends: the submission (to a closed port) is still pending.
  ASSERT_TRUE(t.runUntil([&] { return !obj("Mouse")->activeSelf(); }, 60));
  EXPECT_EQ(fill(), 0.f);
  EXPECT_EQ(t->prefs().getInt(prefkeys::kPlayedFree, 0), 1);
  EXPECT_EQ(t.events().lastParams("start_count"), std::optional<std::string>(R"({"number":"1"})"));
}

TEST_F(RoundFixture, TheLastFiveSecondsBeepAndTheEndSoundsOnce) {
  t->prefs().setText(prefkeys::kUserId, "player");  // the round waits for its submission
  t->settings().set("competitionBaseUrl", testsupport::closedPortUrl());
  openRound(true, GameDuration::Sec30);
  t.frames(1);
  auto* cues = obj("Round")->getComponent<RoundCues>();
  // 5.1 seconds are left, just before the first beep is due.
  seconds(24.9f);
  EXPECT_EQ(cues->beeps(), 0);
  // At 27.9 seconds played the marks at 5, 4 and 3 seconds left have passed, which gives three
  // beeps; those at 2 and 1 make up the five checked below.
  seconds(3);
  EXPECT_EQ(cues->beeps(), 3);
  ASSERT_TRUE(t.runUntil([&] { return !obj("Mouse")->activeSelf(); }, 200));
  EXPECT_EQ(cues->beeps(), 5);
  t.frames(1);
  EXPECT_EQ(cues->endings(), 1);

  // An ordinary round has no countdown; it ends when the end panel opens.
  openRound();
  t.frames(1);
  // Opening a round builds a new Round object, so the earlier pointer must not be used after
  // openRound.
  cues = obj("Round")->getComponent<RoundCues>();
  seconds(40);
  EXPECT_EQ(cues->beeps() + cues->endings(), 0);
  timer()->showEndPanel();
  t.frames(3);
  EXPECT_EQ(cues->endings(), 1);
  EXPECT_EQ(cues->beeps(), 0);
}

TEST_F(RoundFixture, EndOfCountdownReportsTheCountAndTheEighthAndTenthRounds) {
  struct Case {
    int before;
    Events events;
  };
  // The left number is the count of finished rounds before this one. The extra event depends on
  // the count after it: 7 becomes 8 and reports GP_8thStart, while 8 becomes 9 and reports only
  // start_count.
  const Case cases[] = {
      {7, {"start_count", "GP_8thStart"}},
      {8, {"start_count"}},
      {9, {"start_count", "GP_10thStart"}},
      {10, {"start_count"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.before);
    t->prefs().setInt(prefkeys::kPlayedFree, c.before);
    // The cases share one event log, so it is emptied before each round to keep earlier reports
    // out of the comparison.
    t.events().clear();
    openRound(true, GameDuration::Sec10);
    seconds(10.2f);
    EXPECT_EQ(t.events().names("analytics"), c.events);
    EXPECT_EQ(t.events().lastParams("start_count"), "{\"number\":\"" + std::to_string(c.before + 1) + "\"}");
    EXPECT_EQ(t->prefs().getInt(prefkeys::kPlayedFree, 0), c.before + 1);
    // No player identifier: straight back to the menu, without the leaderboard flag.
    EXPECT_TRUE(inMenu());
    EXPECT_FALSE(t->prefs().has(prefkeys::kOpenLeaderBoardFlag));
  }
}

TEST_F(RoundFixture, OrdinaryRoundsHaveNoTimerWhateverTheirDuration) {
  for (GameDuration d : {GameDuration::Sec10, GameDuration::Sec30, GameDuration::Infinite}) {
    openRound(false, d);
    // 35 seconds outlasts both finite durations, so a timer started by mistake would have ended
    // the round.
    seconds(35);
    EXPECT_FALSE(obj("HUD/TimerPanel")->activeSelf());
    EXPECT_TRUE(obj("HUD/PauseButton")->activeSelf());
    EXPECT_TRUE(obj("Mouse")->activeSelf());
    EXPECT_FALSE(t.events().contains("start_count"));
    EXPECT_FALSE(inMenu());
  }
  // An endless competition round hides the pause button and never ends either.
  openRound(true, GameDuration::Infinite);
  seconds(35);
  EXPECT_FALSE(obj("HUD/PauseButton")->activeSelf());
  EXPECT_TRUE(obj("Mouse")->activeSelf());
  EXPECT_FALSE(t.events().contains("start_count"));
}

TEST_F(RoundFixture, AfterRoundUnitsAreMadeOncePerProcess) {
  openRound();
  t.frames(2);
  openRound();
  t.frames(2);
  // The second openRound must reuse the units of the first: one creation and one load for each
  // identifier, not two.
  EXPECT_EQ(ads->unitsCreated(roundtest::kRewardedId), 1);
  EXPECT_EQ(ads->unitsCreated(roundtest::kInterstitialId), 1);
  EXPECT_EQ(ads->rewarded(roundtest::kRewardedId)->loads, 1);
  EXPECT_EQ(ads->interstitial(roundtest::kInterstitialId)->loads, 1);
  EXPECT_TRUE(t.logContains("Loading the after-round rewarded ad"));
}

TEST_F(RoundFixture, AnimatedHeroRidesOnTheMouseInPlaceOfItsImage) {
  openRound();
  // The template is set after the round opens but before its first frame runs, which is when the
  // round must pick it up.
  info()->animatedHero = std::make_shared<engine::ObjectTemplate>(
      "Beetle", [](engine::GameObject& root) { root.addChild("Body"); });
  t.frames(1);
  engine::GameObject* copy = obj("Mouse/Beetle");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->transform().localRotation, 180.f);
  EXPECT_FLOAT_EQ(copy->transform().localScale.x, 0.7f);
  EXPECT_FLOAT_EQ(copy->transform().localPosition.x, 0.f);
  // Only the sprite renderer is switched off. Deactivating Mouse itself would hide the copy too,
  // since that is its child.
  EXPECT_FALSE(need<engine::SpriteRenderer>(obj("Mouse"), "Mouse")->enabled());
  EXPECT_FALSE(obj("Mouse/Tail")->activeSelf());
}

TEST_F(RoundFixture, PauseContinueAndMenu) {
  openRound();
  t.frames(1);
  pauser()->continueGame();  // panel hidden: nothing
  pauser()->pause();
  pauser()->pause();
  EXPECT_EQ(t->time().timeScale, 0.f);
  EXPECT_TRUE(obj("PauseCanvas/PausePanel")->activeSelf());
  pauser()->continueGame();
  pauser()->continueGame();
  EXPECT_EQ(t->time().timeScale, 1.f);
  EXPECT_FALSE(obj("PauseCanvas/PausePanel")->activeSelf());
  // Every pause call reports, even when already paused. continueGame reports only while the panel
  // is showing, so of its three calls above just the middle one appears.
  EXPECT_EQ(t.events().names(), (Events{"#Pause", "#Pause", "#Continue"}));

  pauser()->pause();
  pauser()->MainMenu();
  EXPECT_EQ(t->time().timeScale, 1.f);  // restored before the menu loads
  t.frames(1);
  EXPECT_TRUE(inMenu());
  EXPECT_EQ(t.events().names().back(), "#Main_Menu");
}

TEST_F(RoundFixture, RoundControlsIgnoreTapsAndActOnAOneSecondHold) {
  openRound();
  t.frames(2);
  // A failed assertion inside this lambda leaves only the lambda; the test records the failure and
  // carries on.
  auto tapOn = [&](const std::string& path) {
    auto at = engine::screenPointOf(t.app(), *obj(path));
    ASSERT_TRUE(at);
    t.tap(*at);
  };
  tapOn("HUD/PauseButton");
  EXPECT_EQ(t->time().timeScale, 1.f);
  EXPECT_FALSE(t.events().contains("#Pause"));

  t.click("HUD/PauseButton");  // held just past a second
  EXPECT_EQ(t->time().timeScale, 0.f);
  // Neither control may act on a tap: time stays stopped and the menu does not load.
  for (const char* path : {"PauseCanvas/PausePanel/Continue", "PauseCanvas/PausePanel/Menu"}) tapOn(path);
  t.frames(2);
  EXPECT_EQ(t->time().timeScale, 0.f);
  EXPECT_FALSE(inMenu());
  t.click("PauseCanvas/PausePanel/Continue");
  EXPECT_EQ(t->time().timeScale, 1.f);
  EXPECT_EQ(t.events().names(), (Events{"#Pause", "#Continue"}));
}

TEST_F(RoundFixture, BackKeyHeldPausesAndResumesATapOfItDoesNothing) {
  openRound();
  t.frames(2);
  // The argument is how many frames the key stays down. At 60 frames a second, 62 is just over the
  // one-second hold and 1 is a tap; the two frames after release let a late reaction show.
  auto back = [&](int frames) {
    t->input().backKeyDown();
    t.frames(frames);
    t->input().backKeyUp();
    t.frames(2);
  };
  back(1);
  EXPECT_EQ(t->time().timeScale, 1.f);
  back(62);
  EXPECT_EQ(t->time().timeScale, 0.f);
  EXPECT_TRUE(obj("PauseCanvas/PausePanel")->activeSelf());
  back(62);  // the pause panel's continue is the topmost back control now
  EXPECT_EQ(t->time().timeScale, 1.f);
  EXPECT_FALSE(inMenu());
  EXPECT_EQ(t.events().names(), (Events{"#Pause", "#Continue"}));
}

TEST_F(RoundFixture, RewardObjectShowsOnceWhenTheScoreFirstReachesTen) {
  openRound();
  t.frames(1);
  for (const char* text : {"abc", "99999", "9"}) {  // not a 16-bit number, or below 10
    score()->setText(text);
    t.frames(3);
  }
  EXPECT_FALSE(obj("HUD/Reward")->activeSelf());
  score()->setText("10");
  t.frames(3);
  EXPECT_TRUE(obj("HUD/Reward")->activeSelf());
  EXPECT_EQ(t->prefs().getInt(prefkeys::kRewarded, 0), 1);
  EXPECT_EQ(t.events().names("second"), Events{"Hunter_Rewarded_Get"});
  seconds(3.1f);  // the badge makes its point and leaves the play area
  EXPECT_FALSE(obj("HUD/Reward")->activeSelf());

  openRound();
  t.frames(1);
  // 12 is past the threshold, but kRewarded was stored as 1 in the earlier round and preferences
  // outlast a round, so neither the badge nor its event comes again.
  score()->setText("12");
  t.frames(3);
  EXPECT_FALSE(obj("HUD/Reward")->activeSelf());
  EXPECT_EQ(t.events().count("Hunter_Rewarded_Get"), 1u);
}

}  // namespace
