#pragma once
// The first-run question pages: each page's next button is usable only while one of its
// answers is ticked; steps are reported, and a review can be asked for before closing.
#include <utility>
#include <vector>

#include "engine/Object.h"
#include "engine/Task.h"

namespace engine {
class UiButton;
class UiToggle;
}  // namespace engine

class FirstQuestionsController : public engine::Component {
  POUNCEO_COMPONENT(FirstQuestionsController)
 public:
  // The pages and their controls, none of them empty.
  struct Parts {
    std::vector<engine::GameObject*> pages;  // openNext(i) shows pages[i]
    std::vector<engine::UiButton*> buttons;  // buttons[p - 1]: next button of page p
    std::vector<engine::UiToggle*> secondPageToggls;
    std::vector<engine::UiToggle*> thirdPageToggls;
    std::vector<engine::UiToggle*> fourthPageToggls;
    std::vector<engine::UiToggle*> fifthPageToggls;
    std::vector<engine::UiToggle*> sixthPageToggls;
  };
  explicit FirstQuestionsController(Parts parts) : parts_(std::move(parts)) {}

  bool isRateShown = false;

  void toggleChanged(int page);
  void openNext(int i);
  void CloseFirstCanvas();
  void RequestStoreReview();
  engine::Task requireRate();

 private:
  Parts parts_;
};
