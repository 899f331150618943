// The first-run controllers in the menu scene: slides, question pages, and their review request.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/App.h"
#include "engine/Prefs.h"
#include "engine/Ui.h"
#include "engine/UiControls.h"
#include "first_run/FirstQuestionsController.h"
#include "first_run/OnBoardController.h"
#include "core/PrefKeys.h"
#include "services/StoreReview.h"
#include "tests/support/TestApp.h"

using testing_support::TestApp;

namespace {

// The service, the mode and the stored consent are all set before the scene loads, so whatever the
// scene builds can read them from its first moment; one frame then runs before the test looks. The
// fake is handed back so that a test can read its counters afterwards.
std::shared_ptr<services::FakeStoreReview> openMenu(TestApp& t, const std::string& mode) {
  auto review = std::make_shared<services::FakeStoreReview>(t.app());
  t->setService<services::StoreReview>(review);
  t->settings().set("onboarding", mode);
  t->prefs().setInt("gdpr_consent", 1);  // the question on personalised ads answered
  t->loadSceneNow("MainMenu");
  t.frames(1);
  return review;
}

// Slide names count from 1 but the result counts from 0, so Slide3 is element 2. All four slides
// must exist, as each lookup is used at once.
std::vector<bool> slidesShown(TestApp& t) {
  std::vector<bool> out;
  for (int i = 1; i <= 4; ++i) out.push_back(t->findPath("FirstRunCanvas/FirstRun/Card/Slide" + std::to_string(i))->activeSelf());
  return out;
}

}  // namespace

TEST(OnBoardSlides, WalkAsksForReviewOnceOnThirdSlideAndFinishesOnFourth) {
  TestApp t;
  auto review = openMenu(t, "slides");
  auto* c = t.component<OnBoardController>("FirstRunCanvas/FirstRun");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(slidesShown(t), (std::vector<bool>{true, false, false, false}));
  const std::string next = "FirstRunCanvas/FirstRun/Card/Next";
  // Two clicks go from index 0 to index 2, the slide where the next click asks for a review.
  t.click(next);
  t.click(next);
  EXPECT_EQ(slidesShown(t), (std::vector<bool>{false, false, true, false}));

  t.events().clear();
  t.click(next);  // asks for the review and stays on slide 2
  EXPECT_EQ(slidesShown(t), (std::vector<bool>{false, false, true, false}));
  EXPECT_TRUE(c->isReviewed);
  EXPECT_TRUE(t.logContains("Review"));
  EXPECT_EQ(t.events().count("review_flow_started"), 1u);
  // The request and the launch finish over later frames, so completion can only be checked after
  // some have run.
  t.frames(6);
  EXPECT_EQ(t.events().count("review_flow_completed"), 1u);

  // With the review already asked for, the same button now moves on. The client count of 1 shows
  // that no second request was made.
  t.click(next);
  EXPECT_EQ(slidesShown(t), (std::vector<bool>{false, false, false, true}));
  EXPECT_EQ(review->clientsCreated, 1);
  t.click(next);
  EXPECT_FALSE(t.object("FirstRunCanvas/FirstRun")->activeSelf());
  EXPECT_EQ(t->prefs().getInt(prefkeys::kFirstTourCompleted, 0), 1);
  EXPECT_EQ(t.events().count("Закрыли start-tour"), 0u) << "the slide show reports no close event";
}

TEST(OnBoardSlides, ShortShowNeverPassesItsLastSlideAndSkipFinishes) {
  TestApp t(std::string(), false);
  t->registerScene("S", [](engine::App&, engine::Scene&) {});
  t->loadSceneNow("S");
  engine::GameObject* root = t->activeScene()->createObject("Tour");
  // The root stays inactive while it is put together, so the controller is first activated with
  // both slides attached.
  root->setActive(false);
  std::vector<engine::GameObject*> slides;
  for (int i = 0; i < 2; ++i) {
    slides.push_back(root->addChild("S" + std::to_string(i)));
    slides.back()->setActive(false);
  }
  auto* c = root->addComponent<OnBoardController>(slides);
  root->setActive(true);
  t.frames(1);
  // The first call moves from index 0 to 1, and the other two leave it there. Running out of
  // slides does not close this tour; CloseOnBoardClick does, and it also stores the completed
  // flag.
  c->NextSlideClick();
  c->NextSlideClick();
  c->NextSlideClick();
  EXPECT_EQ(c->currentSlideNum, 1);
  EXPECT_TRUE(slides[1]->activeSelf());
  EXPECT_TRUE(root->activeSelf());
  c->CloseOnBoardClick();
  EXPECT_FALSE(root->activeSelf());
  EXPECT_EQ(t->prefs().getInt(prefkeys::kFirstTourCompleted, 0), 1);
}

TEST(FirstQuestions, NextButtonFollowsTickedAnswers) {
  TestApp t;
  openMenu(t, "questions");
  auto* c = t.component<FirstQuestionsController>("FirstRunCanvas/FirstRun");
  ASSERT_NE(c, nullptr);
  auto page = [&](int i) { return t.object("FirstRunCanvas/FirstRun/Page" + std::to_string(i)); };
  auto next = [&](int i) { return t.component<engine::UiButton>("FirstRunCanvas/FirstRun/Page" + std::to_string(i) + "/Card/Next"); };
  auto answer = [&](int i, int a) {
    return t.component<engine::UiToggle>("FirstRunCanvas/FirstRun/Page" + std::to_string(i) + "/Card/Answer" + std::to_string(a));
  };
  EXPECT_TRUE(page(0)->activeSelf());
  EXPECT_FALSE(page(1)->activeSelf());

  t.events().clear();
  // The reported step is the argument less one: openNext(1) reports 0 and openNext(3) reports 2.
  // Page 2 was not opened here, so the number does not depend on which pages were shown.
  c->openNext(1);
  EXPECT_TRUE(page(1)->activeSelf());
  EXPECT_TRUE(page(0)->activeSelf()) << "pages are laid over each other";
  EXPECT_EQ(t.events().names(), std::vector<std::string>{"Прошли 0 шаг start-tour"});
  c->openNext(3);
  EXPECT_EQ(t.events().names().back(), "Прошли 2 шаг start-tour");

  engine::UiButton* next3 = next(3);
  EXPECT_FALSE(next3->interactable);
  // The ticked set goes {2}, {2, 4}, {4}, then empty. Unticking answer 2 is the telling step,
  // because a button that merely copied the latest toggle would go dark while 4 is still ticked.
  answer(3, 2)->setValueBool(true);
  EXPECT_TRUE(next3->interactable);
  answer(3, 4)->setValueBool(true);
  answer(3, 2)->setValueBool(false);
  EXPECT_TRUE(next3->interactable) << "another answer is still ticked";
  answer(3, 4)->setValueBool(false);
  EXPECT_FALSE(next3->interactable);
  EXPECT_FALSE(next(4)->interactable) << "other pages are not touched";

  c->toggleChanged(1);
  c->toggleChanged(7);  // outside 2 to 6: ignored
  EXPECT_TRUE(next(1)->interactable);
}

TEST(FirstQuestions, ReviewButtonAsksFirstThenCloses) {
  TestApp t;
  auto review = openMenu(t, "questions");
  auto* c = t.component<FirstQuestionsController>("FirstRunCanvas/FirstRun");
  // Jumps straight to the page with the review button. The journal is cleared afterwards, so the
  // step event from this call is dropped.
  c->openNext(7);
  t.events().clear();
  t.click("FirstRunCanvas/FirstRun/Page7/Card/Review");
  EXPECT_TRUE(t.object("FirstRunCanvas/FirstRun")->activeSelf());
  EXPECT_TRUE(c->isRateShown);
  // Lets the review finish before the second click, which fixes the order checked below:
  // review_flow_completed comes before the closing event.
  t.frames(6);
  t.click("FirstRunCanvas/FirstRun/Page7/Card/Review");
  EXPECT_FALSE(t.object("FirstRunCanvas/FirstRun")->activeSelf());
  EXPECT_EQ(t->prefs().getInt(prefkeys::kFirstTourCompleted, 0), 1);
  std::vector<std::string> flow;  // the menu's other parts report too; keep this flow's events
  // rfind with position 0 can match only at the start of the name, so this is a prefix test.
  for (const auto& name : t.events().names())
    if (name.rfind("review_", 0) == 0 || name == "Закрыли start-tour") flow.push_back(name);
  EXPECT_EQ(flow, (std::vector<std::string>{"review_flow_started", "review_request_success", "review_flow_completed",
                                            "Закрыли start-tour"}));
  EXPECT_EQ(review->clientsCreated, 1);
}
