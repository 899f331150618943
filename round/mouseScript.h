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
  engine::SplineFollower* cursor = nullptr;
  int32_t score = 0;
  engine::GameObject* pathCurve = nullptr;
  engine::GameObject* scoreView = nullptr;
  engine::UiLabel* scoreViewText = nullptr;

  void start() override;
  void update() override;

 private:
  void catchHero();
  engine::Camera* camera_ = nullptr;
};
