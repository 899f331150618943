#pragma once
// The first-run slide show: a next button walks the slides, asks once for a store review on
// the third slide, and the fourth slide ends onboarding for good.
#include <vector>

#include "engine/Object.h"
#include "engine/Task.h"

class OnBoardController : public engine::Component {
  POUNCEO_COMPONENT(OnBoardController)
 public:
  std::vector<engine::GameObject*> slidesList;
  int currentSlideNum = 0;
  bool isReviewed = false;

  void start() override;
  void NextSlideClick();
  void CloseOnBoardClick();
  // A fresh store review task; the caller starts it.
  engine::Task requireRate();
};
