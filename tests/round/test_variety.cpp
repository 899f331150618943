// Variety mode: games in turn, each for one to three minutes, with a fade between them.
#include <gtest/gtest.h>

#include "engine/App.h"
#include "engine/Prefs.h"
#include "engine/Ui.h"
#include "core/CatRecords.h"
#include "core/GameInfoTransfer.h"
#include "core/PrefKeys.h"
#include "core/VarietyPlaylist.h"
#include "round/VarietySwitcher.h"
#include "scenes/Scenes.h"
#include "services/StoreReview.h"
#include "tests/support/TestApp.h"

using testing_support::TestApp;
using testing_support::need;

namespace {

struct Variety {
  Variety() {
    t->prefs().setInt(prefkeys::kFirstTourCompleted, 1);
    t->prefs().setInt(prefkeys::kFirstOpenComplete, 1);
    t->prefs().setInt(prefkeys::kGdprConsent, 1);
    t->setService<services::StoreReview>(std::make_shared<services::FakeStoreReview>(t.app()));
    t->loadSceneNow(scenenames::kMenuScene);
    t.frames(2);
  }
  GameInfoTransfer* info() { return need<GameInfoTransfer>(t->findWithTag("GameInfo"), "GameInfo"); }
  VarietyPlaylist* playlist() { return need<VarietyPlaylist>(t->findWithTag("GameInfo"), "GameInfo"); }
  VarietySwitcher* switcher() { return need<VarietySwitcher>(t->find("Round"), "Round"); }
  bool inRound() { return t->activeSceneName() == scenenames::kRoundScene; }
  // Steps until the round scene is loaded anew, at most `s` seconds. Told apart by the load count:
  // the new Round object can take the old one's address.
  bool nextGame(float s) {
    const long long before = t->sceneLoads();
    return t.runUntil([&] { return inRound() && t->sceneLoads() > before && t->find("Round"); }, static_cast<int>(s * 60));
  }
  TestApp t;
};

}  // namespace

TEST(Variety, TheTilePlaysEveryBuiltInGameInTurnWithAFadeBetween) {
  Variety v;
  v.t.click("Canvas/Main/Variety");
  v.t.frames(2);
  ASSERT_TRUE(v.inRound());
  EXPECT_EQ(v.info()->gameName, "cheese");
  ASSERT_EQ(v.playlist()->games().size(), 6u);
  EXPECT_FALSE(v.info()->isCompetitionGame);
  std::vector<std::string> played{v.info()->gameName};
  for (int i = 0; i < 6; ++i) {
    const float at = v.switcher()->switchAt();
    EXPECT_GE(at, 60.f);
    EXPECT_LE(at, 180.f);
    // Just before the switch the screen is clear; then it fades to the shade and the next game starts.
    v.t.frames(static_cast<int>((at - v.switcher()->playedSeconds()) * 60) - 2);
    EXPECT_FALSE(v.t.object("TransitionCanvas/Shade")->activeSelf());
    v.t.frames(20);
    auto* shade = v.t.object("TransitionCanvas/Shade");
    ASSERT_TRUE(shade->activeSelf());
    EXPECT_GT(need<engine::UiImage>(shade, "TransitionCanvas/Shade")->color.a, 100);
    ASSERT_TRUE(v.nextGame(2));
    v.t.frames(1);
    EXPECT_TRUE(v.t.object("TransitionCanvas/Shade")->activeSelf()) << "the next game fades in";
    v.t.frames(60);
    EXPECT_FALSE(v.t.object("TransitionCanvas/Shade")->activeSelf());
    played.push_back(v.info()->gameName);
  }
  EXPECT_EQ(played, (std::vector<std::string>{"cheese", "laser", "fish", "butterfly", "ladybug", "feather", "cheese"}));
  // Each game was its own round in the cat's record.
  EXPECT_EQ(CatRecords(v.t->prefs(), v.t->log()).stats(0, 1798124400, 0).rounds, 6);
}

TEST(Variety, TheSessionRunsOnAcrossGamesAndAnOrdinaryRoundNeverSwitches) {
  Variety v;
  v.t->prefs().setInt(prefkeys::kSessionMinutes, 5);
  v.t.click("Canvas/Main/Variety");
  v.t.frames(2);
  // Five minutes of play in all, over two or more games, end in the end panel.
  ASSERT_TRUE(v.t.runUntil([&] { return v.inRound() && v.t.object("EndCanvas/EndPanel")->activeSelf(); }, 60 * 320));
  EXPECT_GE(v.playlist()->current(), 1u);
  EXPECT_FALSE(v.switcher()->switching());
  v.t.frames(60 * 200);
  EXPECT_TRUE(v.t.object("EndCanvas/EndPanel")->activeSelf()) << "no switch after the session";

  // A round that the playlist did not arm is ordinary.
  v.t->prefs().setInt(prefkeys::kSessionMinutes, 0);
  v.t->loadScene(scenenames::kMenuScene);
  v.t.frames(2);
  v.t.click("Canvas/Main/FreeGames/Tiles/Tile_fish");
  v.t.frames(2);
  ASSERT_TRUE(v.inRound());
  EXPECT_FALSE(v.switcher()->switching());
  const long long loads = v.t->sceneLoads();
  v.t.frames(60 * 200);
  EXPECT_EQ(v.t->sceneLoads(), loads) << "the round scene was not loaded again";
  EXPECT_EQ(v.info()->gameName, "fish");
}
