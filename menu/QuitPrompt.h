#pragma once
// The back key in the menu (Escape on a keyboard): asks whether to quit the game. Quitting
// ends the app; staying, or the back key again, closes the question. While a control that
// owns the back key is on screen, or something is drawn above the question (an ad), the key
// is left alone. The question's own canvas carries this component.
#include "engine/Object.h"

class QuitPrompt : public engine::Component {
  POUNCEO_COMPONENT(QuitPrompt)
 public:
  // `panel` is the question, shown and hidden by the key.
  explicit QuitPrompt(engine::GameObject& panel) : panel_(panel) {}

  void update() override;
  void quit();
  void stay();

 private:
  bool covered() const;

  engine::GameObject& panel_;
};
