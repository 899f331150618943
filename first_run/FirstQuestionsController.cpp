/*
 * Drives the first-run question pages: a toggle change recomputes the next button of its page, and
 * openNext reports the finished step and shows the page asked for without hiding the earlier one.
 * Closing stores the completed flag and hides the whole object. RequestStoreReview takes two
 * calls, told apart by isRateShown: the first starts the review task, the next one closes.
 */
#include "first_run/FirstQuestionsController.h"

#include <string>

#include "engine/App.h"
#include "engine/Prefs.h"
#include "engine/Ui.h"
#include "engine/UiControls.h"
#include "first_run/StoreReviewTask.h"
#include "core/PrefKeys.h"
#include "services/Services.h"

void FirstQuestionsController::toggleChanged(int page) {
  const std::vector<engine::UiToggle*>* list = nullptr;
  switch (page) {
    case 2: list = &parts_.secondPageToggls; break;
    case 3: list = &parts_.thirdPageToggls; break;
    case 4: list = &parts_.fourthPageToggls; break;
    case 5: list = &parts_.fifthPageToggls; break;
    case 6: list = &parts_.sixthPageToggls; break;
    default: return;
  }
  // Pages count from 1 and buttons from 0, so page 2 uses buttons[1] and needs at least two
  // buttons.
  if (page - 1 >= static_cast<int>(parts_.buttons.size())) {
    app().log().warning("Question page " + std::to_string(page) + " has no next button");
    return;
  }
  bool anyOn = false;
  for (engine::UiToggle* t : *list)
    if (t->isOn()) {
      anyOn = true;
      break;
    }
  parts_.buttons[page - 1]->interactable = anyOn;
}

void FirstQuestionsController::openNext(int i) {
  // The step reported is the one just finished: openNext(2) reports step 1.
  services::analytics(app()).reportEvent("Прошли " + std::to_string(i - 1) + " шаг start-tour");
  if (i < 0 || i >= static_cast<int>(parts_.pages.size())) {
    app().log().warning("No question page " + std::to_string(i));
    return;
  }
  parts_.pages[i]->setActive(true);
}

void FirstQuestionsController::CloseFirstCanvas() {
  app().prefs().setInt(prefkeys::kFirstTourCompleted, 1);
  gameObject().setActive(false);
  services::analytics(app()).reportEvent("Закрыли start-tour");
}

void FirstQuestionsController::RequestStoreReview() {
  if (isRateShown) {
    CloseFirstCanvas();
    return;
  }
  startTask(requireRate());
  isRateShown = true;
}

engine::Task FirstQuestionsController::requireRate() { return storeReviewTask(app()); }
