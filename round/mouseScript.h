#pragma once
// The hero controller: every touch on the hero is a catch.
#include "engine/Object.h"
#include "engine/Spline.h"
#include "engine/Ui.h"

namespace engine {
class Camera;
}

class mouseScript : public engine::Component {
  POUNCEO_COMPONENT(mouseScript)
 public:
  struct Parts {
    engine::SplineFollower& cursor;    // moves the hero along its path; a catch throws it elsewhere
    engine::UiLabel& scoreViewText;    // shows the score
  };
  explicit mouseScript(Parts parts) : p_(parts) {}

  int32_t score = 0;

  void start() override;
  void update() override;

 private:
  void catchHero();
  Parts p_;
  engine::Camera* camera_ = nullptr;
};
