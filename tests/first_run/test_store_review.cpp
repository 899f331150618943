// The store review task's five ends, the desktop review dialog, and the like/dislike prompt.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/App.h"
#include "engine/Prefs.h"
#include "first_run/RateWindow.h"
#include "first_run/StoreReviewTask.h"
#include "core/PrefKeys.h"
#include "services/StoreReview.h"
#include "tests/support/TestApp.h"

using testing_support::TestApp;
using Event = services::AnalyticsJournal::Event;
using services::ReviewErrorCode;

namespace {

// An otherwise empty component that gives the review task something to run on; its running task
// count tells the tests when the task has ended.
class Host : public engine::Component {
  POUNCEO_COMPONENT(Host)
};

// The scene is registered with an empty builder, so the tests start without the menu and its
// events.
Host* makeHost(TestApp& t) {
  t->registerScene("S", [](engine::App&, engine::Scene&) {});
  t->loadSceneNow("S");
  return t->activeScene()->createObject("Host")->addComponent<Host>();
}

// These build expected entries for the two journals, "analytics" and "second". Parameters are
// given as the literal JSON text, so spacing and key order are part of the expectation.
Event a(const std::string& name, const std::string& params = {}) { return {"analytics", name, params}; }
Event b(const std::string& name) { return {"second", name, ""}; }

}  // namespace

// Each case lists the whole event sequence, so an extra or misplaced event fails just as a missing
// one does.
TEST(StoreReviewTask, EachEndReportsExactlyItsEvents) {
  struct Case {
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything.
    void (*configure)(services::FakeStoreReview&);
    std::vector<Event> expected;
  };
  // A refused request stops before review_request_success, while a failed launch comes after it.
  // Returned error codes are reported under "error"; exceptions give "stage" and "exception"
  // instead. Failing to create the client counts as the "request" stage.
  const std::vector<Case> cases = {
      {"completed", [](services::FakeStoreReview&) {},
       {a("review_flow_started"), a("review_request_success"), a("review_flow_completed")}},
      {"request refused", [](services::FakeStoreReview& r) { r.requestError = ReviewErrorCode::ErrorRequestingFlow; },
       {a("review_flow_started"), a("review_request_failed", R"({"error":"ErrorRequestingFlow"})")}},
      {"no store", [](services::FakeStoreReview& r) { r.requestError = ReviewErrorCode::PlayStoreNotFound; },
       {a("review_flow_started"), a("review_request_failed", R"({"error":"PlayStoreNotFound"})")}},
      {"launch failed", [](services::FakeStoreReview& r) { r.launchError = ReviewErrorCode::ErrorLaunchingFlow; },
       {a("review_flow_started"), a("review_request_success"),
        a("review_launch_failed", R"({"error":"ErrorLaunchingFlow"})")}},
      {"client throws", [](services::FakeStoreReview& r) { r.throwOnCreate = true; },
       {a("review_flow_started"),
        a("review_unavailable", R"({"stage":"request","exception":"ReviewServiceUnavailable"})")}},
      {"request throws", [](services::FakeStoreReview& r) { r.throwOnRequest = true; },
       {a("review_flow_started"),
        a("review_unavailable", R"({"stage":"request","exception":"ReviewServiceUnavailable"})")}},
      {"launch throws", [](services::FakeStoreReview& r) { r.throwOnLaunch = true; },
       {a("review_flow_started"), a("review_request_success"),
        a("review_unavailable", R"({"stage":"launch","exception":"ReviewServiceUnavailable"})")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new app and a new fake for each case keep events and configured failures from carrying
    // over.
    TestApp t(std::string(), false);
    auto review = std::make_shared<services::FakeStoreReview>(t.app());
    c.configure(*review);
    t->setService<services::StoreReview>(review);
    Host* host = makeHost(t);
    host->startTask(storeReviewTask(t.app()));
    // No frame has run yet, so this holds only if startTask runs the task up to its first wait. A
    // failed ASSERT leaves the whole test, so later cases are then not run.
    ASSERT_EQ(t.events().names().front(), "review_flow_started") << "reported before the first wait";
    ASSERT_TRUE(t.runUntil([&] { return host->runningTaskCount() == 0; }, 30));
    EXPECT_EQ(t.events().events, c.expected);
  }
}

TEST(StoreReviewTask, WaitsForEachStageOverFrames) {
  TestApp t(std::string(), false);
  auto review = std::make_shared<services::FakeStoreReview>(t.app());
  // The delay applies to the request and to the launch separately. After 3 frames the request is
  // still pending; after 6 it is done and the launch has begun; after 12 both waits of 5 have
  // passed.
  review->framesToComplete = 5;
  t->setService<services::StoreReview>(review);
  Host* host = makeHost(t);
  host->startTask(storeReviewTask(t.app()));
  t.frames(3);
  EXPECT_EQ(t.events().names(), std::vector<std::string>{"review_flow_started"});
  EXPECT_EQ(review->launches, 0);
  t.frames(3);
  EXPECT_EQ(review->launches, 1);
  EXPECT_FALSE(t.events().contains("review_flow_completed"));
  t.frames(6);
  EXPECT_TRUE(t.events().contains("review_flow_completed"));
}

TEST(DesktopStoreReview, DialogCompletesWhenClosedAndSettingsPickFailures) {
  {
    TestApp t(std::string(), false);
    t->settings().declare("reviewFailure", engine::SettingType::Text, "");
    Host* host = makeHost(t);
    host->startTask(storeReviewTask(t.app()));  // no service set: the desktop one is installed
    ASSERT_TRUE(t.runUntil([&] { return t->find("ReviewDialog") != nullptr; }, 10));
    // Ten idle frames show that the dialog does not close or complete by itself; the star click
    // below is what ends the flow.
    t.frames(10);
    EXPECT_FALSE(t.events().contains("review_flow_completed")) << "the dialog waits for the owner";
    t.click("ReviewDialog/Card/Stars/Star5");
    ASSERT_TRUE(t.runUntil([&] { return host->runningTaskCount() == 0; }, 10));
    EXPECT_EQ(t.events().names().back(), "review_flow_completed");
    EXPECT_EQ(t->find("ReviewDialog"), nullptr);
  }
  struct Case {
    const char* setting;
    Event last;
  };
  // The first two settings end in a returned error and the last two in an exception. Nobody clicks
  // a dialog here, so each flow has to end by itself within the limit. Only the last event is
  // compared, because that is where the four differ.
  for (const Case& c : std::vector<Case>{
           {"ErrorRequestingFlow", a("review_request_failed", R"({"error":"ErrorRequestingFlow"})")},
           {"ErrorLaunchingFlow", a("review_launch_failed", R"({"error":"ErrorLaunchingFlow"})")},
           {"throwRequest", a("review_unavailable", R"({"stage":"request","exception":"ReviewServiceUnavailable"})")},
           {"throwLaunch", a("review_unavailable", R"({"stage":"launch","exception":"ReviewServiceUnavailable"})")}}) {
    SCOPED_TRACE(c.setting);
    TestApp t(std::string(), false);
    t->settings().set("reviewFailure", c.setting);
    Host* host = makeHost(t);
    host->startTask(storeReviewTask(t.app()));
    ASSERT_TRUE(t.runUntil([&] { return host->runningTaskCount() == 0; }, 10));
    EXPECT_EQ(t.events().events.back(), c.last);
  }
}

TEST(RateWindow, LikeThenDislikeShowsBothPanelsAndReportsBothPairs) {
  TestApp t(std::string(), false);
  Host* host = makeHost(t);
  engine::GameObject* root = &host->gameObject();
  engine::GameObject* yes = root->addChild("Yes");
  engine::GameObject* no = root->addChild("No");
  // Both panels start hidden, so finding them active later proves that the button calls showed
  // them.
  yes->setActive(false);
  no->setActive(false);
  auto* rate = root->addComponent<RateWindow>(RateWindow::Parts{*yes, *no});
  // Both answers are given in turn without closing the window, so the second must leave the first
  // panel showing. Each press reports to "second" and then to "analytics", which makes four events
  // for two presses.
  rate->YesButtonClick();
  rate->NoButtonClick();
  EXPECT_TRUE(yes->activeSelf());
  EXPECT_TRUE(no->activeSelf());
  EXPECT_TRUE(root->activeSelf()) << "the prompt stays; its panels cover it";
  EXPECT_EQ(t.events().events,
            (std::vector<Event>{b("Понравилось"), a("Понравилось"), b("Не понравилось"), a("Не понравилось")}));
  // Read after both presses, so this shows that the flag is stored by then, not which answer
  // stored it.
  EXPECT_EQ(t->prefs().getInt(prefkeys::kRated, 0), 1);
}
