#pragma once
#include <string>

#include "engine/Audio.h"
#include "engine/Object.h"
#include "engine/Render.h"

// Settings of one built-in game tile.
class GameAttributes : public engine::Component {
  POUNCEO_COMPONENT(GameAttributes)
 public:
  engine::TexturePtr background;
  engine::TexturePtr hero;
  engine::SoundClipPtr gameSound;
  engine::GameObject* closePanel = nullptr;  // overlay hidden before the tile's first frame
  std::string gameName;

  void start() override {
    if (closePanel) closePanel->setActive(false);
  }
};
