/*
 * Turns touches on the hero into score. Each hit goes through catchHero, which moves the hero
 * along its path and raises the score that RoundRecorder watches for changes.
 */
#include "round/mouseScript.h"

#include <string>

#include "engine/App.h"
#include "engine/Physics.h"
#include "engine/Prefs.h"
#include "core/PrefKeys.h"
#include "services/Services.h"

void mouseScript::start() { camera_ = app().mainCamera(); }

void mouseScript::update() {
  engine::App& a = app();
  if (!camera_) return;
  // Every touch of this frame, whatever its phase, in the order the device lists them.
  for (const engine::Touch& t : a.input().touches()) {
    const engine::Vec2 world = camera_->screenToWorld(t.position);
    // The zero direction makes this a test of the touched point itself.
    const engine::RaycastHit hit = a.physics().raycast(world, {0, 0});
    // Scores only at normal speed, so touches in a paused round count for nothing. Two touches
    // that hit in one frame are two catches.
    if (hit && a.time().timeScale == 1.f) catchHero();
  }
}

void mouseScript::catchHero() {
  engine::App& a = app();
  auto& device = services::device(a);
  if (a.prefs().getInt(prefkeys::kVibration, 0) == 1) device.vibrate();
  const int distance = device.randomRange(2, 100);  // 2..99 inclusive
  p_.cursor.setDistance(static_cast<float>(distance));
  ++score;
  p_.scoreViewText.setText(std::to_string(score));
}
