#pragma once
// A blank scene with the fake ad layer and a menu controller on demand.
#include <gtest/gtest.h>

#include <memory>

#include "engine/App.h"
#include "core/PrefKeys.h"
#include "engine/Prefs.h"
#include "menu/Script.h"
#include "services/AdsFake.h"
#include "tests/support/MenuStandIn.h"
#include "scenes/Scenes.h"
#include "tests/support/TestApp.h"

namespace adstest {

inline constexpr const char* kInfiniteId = "rewardedinfinite";
inline constexpr const char* kShopId = "rewardedshop0001";

class AdsFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    ads = std::make_shared<services::FakeAdMediation>();
    t->setService<services::AdMediation>(ads);
    t->registerScene("Blank", [](engine::App&, engine::Scene&) {});
    t->registerScene("Scene1", [](engine::App&, engine::Scene& s) { s.createObject("StubRound"); });
    t->loadSceneNow("Blank");
    t->prefs().setInt("firstTourCompleted", 1);
    t->prefs().setInt(prefkeys::kGdprConsent, 1);  // answered: the start-up does not wait for it
  }
  // A menu controller; its first frame runs the once-per-process start-up.
  Script* addScript(bool enableTestSuite = false) {
    Script* s = &testing_support::addStandInScript(*t->activeScene());
    s->enableTestSuite = enableTestSuite;
    t.frames(1);
    return s;
  }
  GameSession::Menu& menuSession() { return scenes::gameSession(t.app()).menu; }

  testing_support::TestApp t;
  std::shared_ptr<services::FakeAdMediation> ads;
};

}  // namespace adstest
