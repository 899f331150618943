#pragma once
#include <string>

#include "engine/Audio.h"
#include "engine/Object.h"
#include "engine/Render.h"

// Settings of one built-in game tile, and the overlay over it that is hidden before the tile's
// first frame.
class GameAttributes : public engine::Component {
  POUNCEO_COMPONENT(GameAttributes)
 public:
  explicit GameAttributes(engine::GameObject& closePanel) : closePanel_(closePanel) {}

  engine::TexturePtr background;
  engine::TexturePtr hero;
  engine::SoundClipPtr gameSound;
  std::string gameName;

  engine::GameObject& closePanel() const { return closePanel_; }
  void start() override { closePanel_.setActive(false); }

 private:
  engine::GameObject& closePanel_;
};
