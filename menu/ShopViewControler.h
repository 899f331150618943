#pragma once
// Opens the shop view by itself on the very first menu start (and after a reset).
#include "engine/Object.h"

class ShopViewControler : public engine::Component {
  POUNCEO_COMPONENT(ShopViewControler)
 public:
  explicit ShopViewControler(engine::GameObject& shopView) : ShopView(shopView) {}
  void start() override;

 private:
  engine::GameObject& ShopView;
};
