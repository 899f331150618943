#pragma once
#include "engine/Object.h"

// Bound to a panel's close button: hides the panel it sits on.
class ClosePanelScript : public engine::Component {
  POUNCEO_COMPONENT(ClosePanelScript)
 public:
  void ClosePanel() { gameObject().setActive(false); }
};
