/*
 * Walks the slides by index, with currentSlideNum as the only position kept. A click shows the
 * next slide and hides the old one, except that index 2 spends its first click on the review and
 * index 3 closes onboarding.
 */
#include "first_run/OnBoardController.h"

#include <string>

#include "engine/App.h"
#include "engine/Prefs.h"
#include "first_run/StoreReviewTask.h"
#include "core/PrefKeys.h"

void OnBoardController::start() {
  if (currentSlideNum >= 0 && currentSlideNum < static_cast<int>(slidesList.size()))
    slidesList[currentSlideNum]->setActive(true);
}

void OnBoardController::NextSlideClick() {
  // The slide stays while the review runs; with the flag set, the next click passes this test and
  // moves to index 3.
  if (currentSlideNum == 2 && !isReviewed) {
    isReviewed = true;
    app().log().info("Review");
    startTask(requireRate());
    return;
  }
  app().log().info(std::to_string(currentSlideNum));
  if (currentSlideNum == 3) {
    CloseOnBoardClick();
    return;
  }
  const int next = currentSlideNum + 1;
  if (next < 0 || next >= static_cast<int>(slidesList.size())) return;
  slidesList[next]->setActive(true);
  if (currentSlideNum >= 0) slidesList[currentSlideNum]->setActive(false);
  currentSlideNum = next;
}

void OnBoardController::CloseOnBoardClick() {
  app().prefs().setInt(prefkeys::kFirstTourCompleted, 1);
  gameObject().setActive(false);
}

engine::Task OnBoardController::requireRate() { return storeReviewTask(app()); }
