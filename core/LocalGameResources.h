#pragma once
#include "engine/Object.h"
#include "engine/Render.h"

// On the root of a weekly game's hero template: the round's background.
class LocalGameResources : public engine::Component {
  POUNCEO_COMPONENT(LocalGameResources)
 public:
  engine::TexturePtr background;
};
