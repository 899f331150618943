/*
 * Plays the cat through the app's input, one step per call to drive. Each step first ages the paws
 * already down, lifting or nudging them, and then, when the cooldown has run out, puts down a new
 * group. Finger ids link each paw's down, move and up events.
 */
#include "app/Autoplay.h"

#include <algorithm>

#include "engine/App.h"
#include "engine/Automation.h"

void Autoplay::drive(engine::App& app) {
  // Lift the paws whose time is up; nudge the others a little, as a paw slides.
  for (auto& p : paws_) {
    if (--p.framesLeft <= 0) {
      app.input().fingerUp(p.finger, p.at);
    } else if (uniform(0, 1) < 0.3f) {
      p.at = p.at + engine::Vec2{uniform(-6, 6), uniform(-6, 6)};
      app.input().fingerMove(p.finger, p.at);
    }
  }
  paws_.erase(std::remove_if(paws_.begin(), paws_.end(), [](const Paw& p) { return p.framesLeft <= 0; }), paws_.end());
  // Paws already down were updated above, so the cooldown delays only new ones.
  if (--cooldown_ > 0) return;
  cooldown_ = static_cast<int>(uniform(8, 50));

  engine::Vec2 target{uniform(100, engine::kReferenceWidth - 100), uniform(100, engine::kReferenceHeight - 100)};
  if (engine::GameObject* hero = app.find("Mouse"); hero && uniform(0, 1) < 0.6f)
    if (auto p = engine::screenPointOf(app, *hero)) target = *p + engine::Vec2{uniform(-140, 140), uniform(-140, 140)};
  // One time in five a group has two or three paws.
  const int paws = uniform(0, 1) < 0.2f ? 2 + static_cast<int>(uniform(0, 1.99f)) : 1;
  for (int i = 0; i < paws && paws_.size() < 4; ++i) {
    // Offsets scale with i, so the first paw lands exactly on the target and later ones spread
    // out. Most are brief taps of 2 to 7 frames.
    Paw p{nextFinger_++, target + engine::Vec2{uniform(-90, 90) * i, uniform(-60, 60) * i},
          uniform(0, 1) < 0.3f ? static_cast<int>(uniform(20, 90)) : static_cast<int>(uniform(2, 8))};
    // A target near the hero can fall outside the screen.
    p.at.x = std::clamp(p.at.x, 0.f, engine::kReferenceWidth);
    p.at.y = std::clamp(p.at.y, 0.f, engine::kReferenceHeight);
    app.input().fingerDown(p.finger, p.at, true);
    paws_.push_back(p);
  }
  if (nextFinger_ > kLastFinger) nextFinger_ = kFirstFinger;
}
