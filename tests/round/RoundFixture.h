#pragma once
// A round scene ("Scene1") in a headless test app with the fake ad layer installed, and a
// stub menu scene so returning to the menu can be observed.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/App.h"
#include "engine/Prefs.h"
#include "engine/Ui.h"
#include "core/GameInfoTransfer.h"
#include "core/SceneNames.h"
#include "round/EndPanelController.h"
#include "round/FreeSceneController.h"
#include "round/TimerManager.h"
#include "services/AdsFake.h"
#include "tests/support/TestApp.h"

using testing_support::need;

namespace roundtest {

inline constexpr const char* kRewardedId = "rewardedround001";
inline constexpr const char* kInterstitialId = "interstitial0001";

class RoundFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ads = std::make_shared<services::FakeAdMediation>();
    t->setService<services::AdMediation>(ads);
    t->registerScene(scenenames::kMenuScene, [](engine::App&, engine::Scene& s) { s.createObject("StubMenu"); });
  }

  // Builds the round scene; `prepare` adjusts the descriptor before the first frame.
  void openRound(bool competition = false, GameDuration duration = GameDuration::Sec30) {
    t->loadSceneNow(scenenames::kRoundScene);
    info()->isCompetitionGame = competition;
    info()->duration = duration;
  }
  GameInfoTransfer* info() { return need<GameInfoTransfer>(t->findWithTag("GameInfo"), "GameInfo"); }
  engine::GameObject* obj(const std::string& path) { return t->findPath(path); }
  engine::UiLabel* score() { return need<engine::UiLabel>(obj("HUD/Score"), "HUD/Score"); }
  TimerManager* timer() { return need<TimerManager>(obj("Round"), "Round"); }
  FreeSceneController* pauser() { return need<FreeSceneController>(obj("Round"), "Round"); }
  EndPanelController* endPanel() { return need<EndPanelController>(obj("EndCanvas/EndPanel"), "EndCanvas/EndPanel"); }
  float fill() { return need<engine::UiImage>(obj("HUD/TimerPanel/Timer"), "HUD/TimerPanel/Timer")->fillAmount; }
  // Frames of game time at the headless 60 Hz.
  void seconds(float s) { t.frames(static_cast<int>(s * 60 + 0.5f)); }
  bool inMenu() { return t->activeSceneName() == scenenames::kMenuScene; }

  testing_support::TestApp t;
  std::shared_ptr<services::FakeAdMediation> ads;
};

}  // namespace roundtest
