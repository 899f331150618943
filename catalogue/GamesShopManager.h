#pragma once
// Fetches the catalogue document once before its first frame and writes the reply to the log.
#include "engine/Object.h"
#include "engine/Task.h"

class GamesShopManager : public engine::Component {
  POUNCEO_COMPONENT(GamesShopManager)
 public:
  void start() override;

 private:
  engine::Task fetchTask();
};
