#pragma once
// The like/dislike prompt: records the answer and shows the matching follow-up panel.
#include "engine/Object.h"

class RateWindow : public engine::Component {
  POUNCEO_COMPONENT(RateWindow)
 public:
  engine::GameObject* ratePanelYes = nullptr;
  engine::GameObject* emailPanelNo = nullptr;

  void YesButtonClick();
  void NoButtonClick();
};
