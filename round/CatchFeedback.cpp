#include "round/CatchFeedback.h"

#include <algorithm>
#include <cmath>

#include "engine/App.h"
#include "engine/Assets.h"
#include "engine/Render.h"
#include "menu/GameInfoTransfer.h"
#include "round/mouseScript.h"

void CatchFeedback::start() {
  engine::App& a = app();
  GameInfoTransfer* info = nullptr;
  if (engine::GameObject* o = a.findWithTag("GameInfo")) info = o->getComponent<GameInfoTransfer>();
  const std::string* name = &defaultSound;
  // A weekly game brings its own hero under a built-in name; it gets the default sound.
  if (info && !info->animatedHero)
    if (auto it = gameSounds.find(info->gameName); it != gameSounds.end()) name = &it->second;
  if (sound) {
    // Asked for now, its decode starts on the audio worker well before the first catch.
    sound->clip = name->empty() ? nullptr : a.assets().sound(*name);
    sound->loop = false;
  }
  if (hero) lastScore_ = hero->score;
  if (mouse) heroAt_ = mouse->worldPosition();
  if (burst) burst->setActive(false);
}

void CatchFeedback::update() {
  if (hero && hero->score != lastScore_) {
    const bool caught = hero->score > lastScore_;
    lastScore_ = hero->score;
    if (caught) {
      ++count_;
      if (sound) sound->play();
      if (burst) {
        // Where the paw met the hero: its place before this frame's jump.
        burst->transform().localPosition = heroAt_;
        burst->setActive(true);
        burstAge_ = 0;
        showBurst(0);
      }
    }
  } else if (burstAge_ >= 0) {
    burstAge_ += app().time().deltaTime;
    if (burstAge_ >= burstSeconds) {
      burstAge_ = -1;
      burst->setActive(false);
    } else {
      showBurst(burstAge_);
    }
  }
}

void CatchFeedback::lateUpdate() {
  if (mouse) heroAt_ = mouse->worldPosition();
}

void CatchFeedback::showBurst(float age) {
  // Pieces on a ring, flying out fast and slowing, shrinking and fading as they go.
  const float u = std::clamp(age / burstSeconds, 0.f, 1.f);
  const float out = 1 - (1 - u) * (1 - u);
  const auto& pieces = burst->children();
  const float n = static_cast<float>(std::max<size_t>(pieces.size(), 1));
  for (size_t i = 0; i < pieces.size(); ++i) {
    const float angle = 6.2831853f * static_cast<float>(i) / n;
    engine::Transform& t = pieces[i]->transform();
    t.localPosition = {std::cos(angle) * burstRadius * out, std::sin(angle) * burstRadius * out};
    t.localRotation = 180 * u;
    const float s = 1 - 0.5f * u;
    t.localScale = {s, s};
    // Full strength for the first part of the flight, then fading out.
    if (auto* r = pieces[i]->getComponent<engine::SpriteRenderer>())
      r->color.a = static_cast<uint8_t>(255 * std::clamp((1 - u) / 0.6f, 0.f, 1.f));
  }
}
