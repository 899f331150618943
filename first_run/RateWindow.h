#pragma once
// The like/dislike prompt: records the answer and shows the matching follow-up panel.
#include "engine/Object.h"

class RateWindow : public engine::Component {
  POUNCEO_COMPONENT(RateWindow)
 public:
  struct Parts {
    engine::GameObject& ratePanelYes;  // the thanks after a like
    engine::GameObject& emailPanelNo;  // the offer to write after a dislike
  };
  explicit RateWindow(const Parts& parts) : parts_(parts) {}

  void YesButtonClick();
  void NoButtonClick();

 private:
  Parts parts_;
};
