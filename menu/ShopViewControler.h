#pragma once
// Opens the shop view by itself on the very first menu start (and after a reset).
#include "engine/Object.h"

class ShopViewControler : public engine::Component {
  POUNCEO_COMPONENT(ShopViewControler)
 public:
  engine::GameObject* ShopView = nullptr;
  void start() override;
};
