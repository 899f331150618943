#include "round/CatchFeedback.h"

#include <algorithm>
#include <cmath>

#include "engine/App.h"
#include "engine/Assets.h"
#include "engine/Render.h"
#include "core/GameInfoTransfer.h"
#include "round/mouseScript.h"

void CatchFeedback::start() {
  engine::App& a = app();
  const GameInfoTransfer& info = p_.gameInfo;
  const std::string* name = &defaultSound;
  // A weekly game brings its own hero under a built-in name; it gets the default sound.
  if (!info.animatedHero)
    if (auto it = gameSounds.find(info.gameName); it != gameSounds.end()) name = &it->second;
  // Asked for now, its decode starts on the audio worker well before the first catch.
  p_.sound.clip = name->empty() ? nullptr : a.assets().sound(*name);
  p_.sound.loop = false;
  lastScore_ = p_.hero.score;
  heroAt_ = p_.mouse.worldPosition();
  p_.burst.setActive(false);
}

void CatchFeedback::update() {
  if (popAge_ >= 0) {
    popAge_ += app().time().deltaTime;
    const float u = popAge_ / popSeconds;
    if (u >= 1) {
      popAge_ = -1;
      showPop(1);
    } else {
      showPop(1 + (popScale - 1) * std::sin(3.14159265f * u));
    }
  }
  if (p_.hero.score != lastScore_) {
    const bool caught = p_.hero.score > lastScore_;
    lastScore_ = p_.hero.score;
    if (caught) {
      ++count_;
      p_.sound.play();
      startPop();
      // Where the paw met the hero: its place before this frame's jump.
      p_.burst.transform().localPosition = heroAt_;
      p_.burst.setActive(true);
      burstAge_ = 0;
      showBurst(0);
    }
  } else if (burstAge_ >= 0) {
    burstAge_ += app().time().deltaTime;
    if (burstAge_ >= burstSeconds) {
      burstAge_ = -1;
      p_.burst.setActive(false);
    } else {
      showBurst(burstAge_);
    }
  }
}

void CatchFeedback::lateUpdate() { heroAt_ = p_.mouse.worldPosition(); }

void CatchFeedback::showBurst(float age) {
  // Pieces on a ring, flying out fast and slowing: they burst out large, shrink as they go and
  // fade only in the last part of the flight.
  const float u = std::clamp(age / burstSeconds, 0.f, 1.f);
  const float out = 1 - (1 - u) * (1 - u);
  const auto& pieces = p_.burst.children();
  const float n = static_cast<float>(std::max<size_t>(pieces.size(), 1));
  const auto alpha = static_cast<uint8_t>(255 * std::clamp((1 - u) / 0.4f, 0.f, 1.f));
  for (size_t i = 0; i < pieces.size(); ++i) {
    const float angle = 6.2831853f * static_cast<float>(i) / n;
    engine::Transform& t = pieces[i]->transform();
    t.localPosition = {std::cos(angle) * burstRadius * out, std::sin(angle) * burstRadius * out};
    t.localRotation = 180 * u;
    const float s = u < 0.15f ? 0.6f + 0.6f * u / 0.15f : 1.2f - 0.5f * (u - 0.15f) / 0.85f;
    t.localScale = {s, s};
    if (auto* r = pieces[i]->getComponent<engine::SpriteRenderer>()) r->color.a = alpha;
    for (const auto& outline : pieces[i]->children())
      if (auto* r = outline->getComponent<engine::SpriteRenderer>()) r->color.a = alpha;
  }
}

void CatchFeedback::startPop() {
  if (popAge_ < 0) {
    // Taken when no swell runs, so a catch during one swells from the true sizes.
    drawn_.clear();
    offsets_.clear();
    auto walk = [&](auto& self, engine::GameObject& o) -> void {
      if (auto* r = o.getComponent<engine::SpriteRenderer>()) drawn_.push_back({r, r->size});
      for (const auto& ch : o.children()) {
        offsets_.push_back({ch.get(), ch->transform().localPosition});
        self(self, *ch);
      }
    };
    walk(walk, p_.mouse);
  }
  popAge_ = 0;
}

void CatchFeedback::showPop(float factor) {
  popFactor_ = factor;
  for (const Drawn& d : drawn_) d.renderer->size = d.size * factor;
  for (auto& [o, at] : offsets_) o->transform().localPosition = at * factor;
}
