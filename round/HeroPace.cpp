/*
 * Sets the follower's speed each frame from two layers: a band speed, which adapt may move between
 * the band's limits, and a phase factor that stops or speeds up the hero. stepPhase drives the
 * phases from Run through Freeze or Hide to Dart and back to Run. The lure stands apart: it
 * switches the follower off, moves the hero directly, and must end through endLure, which hands
 * the hero back and restores the loop's volume. A catch cuts short whatever phase is running.
 */
#include "round/HeroPace.h"

#include <algorithm>
#include <cmath>

#include "engine/App.h"
#include "engine/Input.h"
#include "engine/Physics.h"
#include "engine/Prefs.h"
#include "engine/Render.h"
#include "core/PrefKeys.h"
#include "round/mouseScript.h"
#include "services/Services.h"

namespace {

constexpr float kCoverReach = 1.0f;  // world units either side of the cover's point on the path

// The follower's assigned path, or else one on its own object; may be null, so callers check.
engine::SplinePath* pathOf(engine::SplineFollower& f) { return f.path ? f.path : f.getComponent<engine::SplinePath>(); }

}  // namespace

HeroPace::Band HeroPace::band(int heroSpeed) {
  switch (heroSpeed) {
    case 0: return {1.8f, 2.6f, 3.4f};
    case 2: return {5.8f, 7.0f, 8.6f};
    default: return {3.4f, 4.5f, 5.8f};
  }
}

void HeroPace::start() {
  engine::App& a = app();
  const engine::PrefsStore& prefs = a.prefs();
  band_ = band(prefs.getInt(prefkeys::kHeroSpeed, 1));
  adaptive_ = prefs.getInt(prefkeys::kAdaptiveSpeed, 0) == 1;
  prey_ = prefs.getInt(prefkeys::kPreyPauses, 1) != 0;
  speed_ = band_.base;
  // Starting from the current score keeps it from counting as a catch on the first update.
  lastScore_ = p_.catches.score;

  if (engine::SplinePath* path = pathOf(p_.follower); path && path->length() > 0) {
    // The lure runs to the path's point nearest the middle of the screen, and the hero goes on from there.
    engine::Vec2 centre{0, 0};
    if (engine::Camera* cam = a.mainCamera()) centre = cam->screenToWorld({engine::kReferenceWidth / 2, engine::kReferenceHeight / 2});
    middle_ = centre;
    float best = 1e30f;
    constexpr int kSamples = 400;
    // Coarse search by squared distance: a path 40 units long is tested every 0.1 units, and the
    // first of equally near points wins.
    for (int i = 0; i < kSamples; ++i) {
      const float d = path->length() * static_cast<float>(i) / kSamples;
      const engine::Vec2 p = path->worldPointAt(d) - centre;
      const float dist = p.x * p.x + p.y * p.y;
      if (dist < best) {
        best = dist;
        lureDistance_ = d;
      }
    }
    coverDistance_ = path->length() * 0.46f;  // low on the right, clear of the score and the buttons
    p_.cover.setWorldPosition(path->worldPointAt(coverDistance_));
  }
  // Must follow the placing of the cover, whose position the search reads.
  if (prey_) middle_ = clearOfCover(middle_);
  p_.cover.setActive(prey_);
  beginRun();
  p_.follower.speed = speed_;
}

float HeroPace::random(float lo, float hi) { return lo + (hi - lo) * services::device(app()).randomValue(); }

void HeroPace::beginRun() {
  phase_ = Phase::Run;
  phaseLeft_ = random(3.f, 7.f);
}

bool HeroPace::nearCover() const {
  engine::SplinePath* path = pathOf(p_.follower);
  if (!path) return false;
  // For a length of 40 the cover lies at 18.4; a hero at 39 is 20.6 away one way but 19.4 the
  // other, and the shorter way counts.
  float gap = std::fabs(p_.follower.distance() - coverDistance_);
  gap = std::min(gap, path->length() - gap);  // the path is a loop
  return gap < kCoverReach;
}

void HeroPace::update() {
  engine::App& a = app();
  const float dt = a.time().deltaTime;
  if (a.input().touchCount() > 0) idle_ = 0;
  const bool caught = p_.catches.score != lastScore_;
  lastScore_ = p_.catches.score;
  // A catch is handled even when no time has passed, because lastScore_ has already taken it in
  // and the next frame would not see it.
  if (dt <= 0 && !caught) return;  // paused
  idle_ += dt;

  if (caught) {
    // The hero was thrown elsewhere on its path: it runs from there.
    if (phase_ == Phase::Lure) endLure();
    if (phase_ != Phase::Run) beginRun();
  }
  adapt(dt, caught);
  // Idle time keeps growing while the hero is too near the middle, so the lure starts as soon as
  // it is far enough away. It can interrupt a freeze or a hide.
  if (phase_ != Phase::Lure && idle_ >= lureAfterSeconds && (p_.hero.worldPosition() - middle_).length() >= lureMinRun)
    startLure();
  stepPhase(dt);

  float factor = 1;
  if (phase_ == Phase::Freeze || phase_ == Phase::Hide) factor = 0;
  if (phase_ == Phase::Dart) factor = dartFactor;
  p_.follower.speed = speed_ * factor;
}

void HeroPace::adapt(float dt, bool caught) {
  if (!adaptive_) {
    speed_ = band_.base;
    return;
  }
  sinceCatch_ += dt;
  sinceAdapt_ += dt;
  if (caught) {
    // In the normal band quick catches take 4.5 to 5.04, then about 5.64, then the limit of 5.8.
    if (sinceCatch_ <= quickCatchSeconds) speed_ = std::min(band_.high, speed_ * adaptFactor);
    sinceCatch_ = 0;
    sinceAdapt_ = 0;
  } else if (sinceAdapt_ >= longMissSeconds) {
    // Misses divide by the same factor: 4.5 falls to about 4.02, then 3.59, then stops at 3.4.
    speed_ = std::max(band_.low, speed_ / adaptFactor);
    sinceAdapt_ = 0;
  }
}

void HeroPace::stepPhase(float dt) {
  phaseLeft_ -= dt;
  switch (phase_) {
    case Phase::Run: {
      if (!prey_) return;
      const bool under = nearCover();
      // One draw per pass: coverTried_ stays set until a Run step finds the hero clear of the
      // cover, so a hero darting out of hiding is not stopped again at once.
      if (under && !coverTried_) {
        coverTried_ = true;
        if (random(0, 1) < 0.5f) {
          phase_ = Phase::Hide;
          phaseLeft_ = random(0.8f, 1.6f);
          return;
        }
      }
      if (!under) coverTried_ = false;
      if (phaseLeft_ <= 0) {
        phase_ = Phase::Freeze;
        phaseLeft_ = random(0.5f, 1.5f);
      }
      return;
    }
    case Phase::Freeze:
    case Phase::Hide:
      if (phaseLeft_ <= 0) {
        phase_ = Phase::Dart;
        phaseLeft_ = dartSeconds;
      }
      return;
    case Phase::Dart:
      if (phaseLeft_ <= 0) beginRun();
      return;
    case Phase::Lure: {
      engine::SplinePath* path = pathOf(p_.follower);
      if (!path) {
        endLure();
        return;
      }
      switch (lureStage_) {
        case LureStage::ToMiddle:
          if (runToward(middle_, dt)) {
            lureStage_ = LureStage::Wait;
            phaseLeft_ = lureWaitSeconds;
          }
          return;
        case LureStage::Wait:
          if (phaseLeft_ <= 0) lureStage_ = LureStage::Back;
          return;
        case LureStage::Back:
          // To the path's point nearest the middle, and on along the path from there.
          if (runToward(path->worldPointAt(lureDistance_), dt)) {
            // The follower is moved to the point the hero has reached before it is switched on
            // again, so it carries on from there and not from where the lure began.
            p_.follower.setDistance(lureDistance_);
            endLure();
          }
          return;
      }
      return;
    }
  }
}

engine::Vec2 HeroPace::clearOfCover(engine::Vec2 at) const {
  // The nearest point straight above or below where the hero, seen whole, is not behind it.
  const auto* art = p_.cover.getComponent<engine::SpriteRenderer>();
  const auto* body = p_.hero.getComponent<engine::CircleCollider2D>();
  if (!art || !body) return at;
  const engine::Vec2 c = p_.cover.worldPosition();
  // Half the covered area: a picture 3 units wide gives 3 * 0.8 / 2 = 1.2 to either side.
  const engine::Vec2 half = art->size * (0.8f / 2);  // the leaves fill about 80% of their picture
  auto hidden = [&](engine::Vec2 p) {
    return std::fabs(p.x - c.x) < half.x + body->radius && std::fabs(p.y - c.y) < half.y + body->radius;
  };
  // Tries growing offsets in steps of 0.1, above before below, so the first clear point is the
  // nearest to within a step. With a covered half height of 1 and a hero radius of 0.5, a point at
  // the cover's centre moves up by about 1.5. If nothing under 6 units is clear, the point is
  // kept.
  for (float dy = 0; dy < 6; dy += 0.1f)
    for (float sign : {1.f, -1.f})
      if (!hidden({at.x, at.y + sign * dy})) return {at.x, at.y + sign * dy};
  return at;
}

bool HeroPace::runToward(engine::Vec2 target, float dt) {
  const engine::Vec2 at = p_.hero.worldPosition();
  const engine::Vec2 d = target - at;
  const float left = d.length();
  const float step = speed_ * lureFactor * dt;
  // A step that would reach or pass the target lands exactly on it, so the hero cannot overshoot
  // and swing back. At speed 4.5 a 0.02 s frame covers 4.5 * 1.5 * 0.02 = 0.135 units. The tiny
  // threshold also keeps the division below from a zero length.
  if (left <= step || left <= 1e-4f) {
    p_.hero.setWorldPosition(target);
    return true;
  }
  p_.hero.setWorldPosition(at + d * (step / left));
  p_.hero.transform().localRotation = std::atan2(d.y, d.x) * 180.f / 3.14159265f;
  return false;
}

void HeroPace::startLure() {
  ++lures_;
  phase_ = Phase::Lure;
  lureStage_ = LureStage::ToMiddle;
  // The follower must not move the hero while runToward does.
  p_.follower.setEnabled(false);
  if (p_.heroSound.clip) {
    // The call stands out over the hero's own loop: the loop is turned down meanwhile.
    if (loopVolume_ < 0) loopVolume_ = p_.heroSound.volume;
    p_.heroSound.setVolume(loopVolume_ * loopDuck);
    p_.lureSound.clip = p_.heroSound.clip;
    p_.lureSound.loop = false;
    p_.lureSound.volume = lureVolume;
    p_.lureSound.play();
  }
}

void HeroPace::endLure() {
  p_.follower.setEnabled(true);
  // A negative value means the loop was never turned down, as when the hero has no clip, so its
  // volume is left alone.
  if (loopVolume_ >= 0) p_.heroSound.setVolume(loopVolume_);
  loopVolume_ = -1;
  // The next lure needs the full idle time again.
  idle_ = 0;
  beginRun();
}
