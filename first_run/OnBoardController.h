#pragma once
// The first-run slide show: a next button walks the slides, asks once for a store review on
// the third slide, and the fourth slide ends onboarding for good.
#include <utility>
#include <vector>

#include "engine/Object.h"
#include "engine/Task.h"

class OnBoardController : public engine::Component {
  POUNCEO_COMPONENT(OnBoardController)
 public:
  // The slides in order, none of them empty; the first shows at start.
  explicit OnBoardController(std::vector<engine::GameObject*> slides) : slidesList(std::move(slides)) {}

  int currentSlideNum = 0;
  bool isReviewed = false;

  void start() override;
  void NextSlideClick();
  void CloseOnBoardClick();
  // A fresh store review task; the caller starts it.
  engine::Task requireRate();

 private:
  std::vector<engine::GameObject*> slidesList;
};
