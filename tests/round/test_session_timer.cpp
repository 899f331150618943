// The owner's session length: an ordinary round ends by itself into the end-of-round panel.
#include <gtest/gtest.h>

#include "engine/Automation.h"
#include "engine/Localization.h"
#include "core/PrefKeys.h"
#include "round/SessionTimer.h"
#include "tests/round/RoundFixture.h"

using testing_support::need;

using roundtest::RoundFixture;

namespace {

// Checks that the session length kept in the preferences ends an ordinary round in the end panel
// and leaves competition rounds alone. Each test stores kSessionMinutes before openRound, advances
// time, then reads the panel or the SessionTimer on the Round object. The timer is looked up on
// every call, because reopening a round replaces that object.
class SessionFixture : public RoundFixture {
 protected:
  SessionTimer* timerOfSession() { return need<SessionTimer>(t->find("Round"), "Round"); }
};

TEST_F(SessionFixture, OnlyFiveTenAndFifteenMinutesSetASession) {
  // Pairs of stored minutes and expected limit in seconds: 5 gives 5 * 60 = 300. Other values,
  // negative ones included, give 0, meaning no session.
  const std::pair<int, float> cases[] = {{0, 0}, {5, 300}, {10, 600}, {15, 900}, {7, 0}, {-5, 0}};
  for (auto [minutes, limit] : cases) {
    SCOPED_TRACE(minutes);
    t->prefs().setInt(prefkeys::kSessionMinutes, minutes);
    openRound();
    t.frames(1);
    EXPECT_EQ(timerOfSession()->limitSeconds(), limit);
  }
}

TEST_F(SessionFixture, AnOrdinaryRoundEndsIntoTheEndPanelWhenTheSessionIsOver) {
  t->prefs().setInt(prefkeys::kCoins, 100);
  t->prefs().setInt(prefkeys::kSessionMinutes, 5);
  // The 30-second duration has no effect on an ordinary round; only the five-minute session can
  // end this one.
  openRound(false, GameDuration::Sec30);
  t.frames(1);
  score()->setText("7");
  seconds(200);
  // A minute's pause does not count.
  pauser()->pause();
  seconds(60);
  pauser()->continueGame();
  // 200 + 99.5 is 299.5 of 300 seconds played. Had the paused minute counted, the panel would have
  // opened about 40 seconds into this stretch.
  seconds(99.5f);
  EXPECT_FALSE(obj("EndCanvas/EndPanel")->activeSelf());
  EXPECT_TRUE(obj("Mouse")->activeSelf());
  ASSERT_TRUE(t.runUntil([&] { return obj("EndCanvas/EndPanel")->activeSelf(); }, 60));
  EXPECT_FALSE(obj("Mouse")->activeSelf()) << "no catches behind the panel";
  t.frames(2);
  // The 100 coins from the start plus the score of 7.
  EXPECT_EQ(t->prefs().getInt(prefkeys::kCoins, 0), 107) << "the panel credited the round";
  EXPECT_FALSE(inMenu());
  EXPECT_TRUE(t.logContains("The session's 5 minutes are over"));

  // The panel says why the round ended, with the minutes in words and number.
  EXPECT_TRUE(obj("EndCanvas/EndPanel/Break")->activeInHierarchy());
  const std::string played = need<engine::UiLabel>(obj("EndCanvas/EndPanel/Break/Played"), "EndCanvas/EndPanel/Break/Played")->text();
  EXPECT_EQ(played, t->i18n().translate("end_break_played") + " 5");
  EXPECT_FALSE(t->i18n().translate("end_break").empty());

  // The next round waits for the owner: time passes and taps do nothing; a held press starts it.
  seconds(30);
  t.tap(*engine::screenPointOf(t.app(), *obj("EndCanvas/EndPanel/Card/PlayAgain/Replay")));
  t.frames(2);
  ASSERT_TRUE(obj("EndCanvas/EndPanel")->activeSelf());
  t.click("EndCanvas/EndPanel/Card/PlayAgain/Replay");
  t.frames(2);
  EXPECT_FALSE(obj("EndCanvas/EndPanel")->activeSelf());
  EXPECT_FALSE(obj("EndCanvas/EndPanel/Break")->activeSelf());
  EXPECT_TRUE(obj("Mouse")->activeSelf());
  EXPECT_EQ(score()->text(), "0");
  // The finished session had reached 300 seconds, so a small value shows that counting began again
  // from zero.
  EXPECT_LT(timerOfSession()->elapsedSeconds(), 1.f) << "a new session";
}

TEST_F(SessionFixture, AnEndWithTimeLeftIsNoBreak) {
  t->prefs().setInt(prefkeys::kSessionMinutes, 5);
  openRound();
  t.frames(1);
  // Opened by hand with nearly the whole session left, so the panel must not show the break
  // message.
  timer()->showEndPanel();
  t.frames(1);
  EXPECT_FALSE(obj("EndCanvas/EndPanel/Break")->activeInHierarchy());
}

TEST_F(SessionFixture, ACompetitionRoundKeepsItsOwnCountdown) {
  t->prefs().setInt(prefkeys::kSessionMinutes, 5);
  openRound(true, GameDuration::Sec30);
  t.frames(1);
  EXPECT_FALSE(timerOfSession()->enabled());
  // One second of the countdown remains; the next 1.5 seconds carry it past 30. No player
  // identifier is set, so the menu follows without waiting for a submission.
  seconds(29);
  EXPECT_TRUE(obj("Mouse")->activeSelf());
  seconds(1.5f);
  EXPECT_TRUE(inMenu()) << "the countdown ended it as before";
  EXPECT_EQ(t->prefs().getInt(prefkeys::kPlayedFree, 0), 1);

  // An endless competition round is not ended by the session either.
  openRound(true, GameDuration::Infinite);
  // One second more than the 300-second session, which must not apply here.
  seconds(301);
  EXPECT_FALSE(obj("EndCanvas/EndPanel")->activeSelf());
  EXPECT_TRUE(obj("Mouse")->activeSelf());
}

}  // namespace
