/*
 * Carries the competition's background, hero and sound until Script::PrepareCompetitionSettings
 * copies the handles into the round descriptor.
 */
#pragma once
#include "engine/Audio.h"
#include "engine/Object.h"
#include "engine/Render.h"

// Assets of the competition game.
class CompetitionSettings : public engine::Component {
  POUNCEO_COMPONENT(CompetitionSettings)
 public:
  engine::TexturePtr background;
  engine::TexturePtr hero;
  engine::SoundClipPtr gameSound;
};
