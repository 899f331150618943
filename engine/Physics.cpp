/*
 * Converts points between screen and world space and finds the collider under a point. Colliders
 * join the physics list when enabled and leave it when disabled or destroyed; raycast walks that
 * list, calling containsPoint. The list holds raw pointers, so removal must precede destruction.
 */
#include "engine/Physics.h"

#include <algorithm>

#include "engine/App.h"

namespace engine {

Vec2 Camera::screenToWorld(Vec2 s) const {
  const float ppu = pixelsPerUnit();
  const Vec2 c = gameObject().worldPosition();
  return {c.x + (s.x - kReferenceWidth / 2) / ppu, c.y - (s.y - kReferenceHeight / 2) / ppu};
}

Vec2 Camera::worldToScreen(Vec2 w) const {
  const float ppu = pixelsPerUnit();
  const Vec2 c = gameObject().worldPosition();
  return {kReferenceWidth / 2 + (w.x - c.x) * ppu, kReferenceHeight / 2 - (w.y - c.y) * ppu};
}

void Collider2D::onEnable() { app().physics().add(this); }
void Collider2D::onDisable() { app().physics().remove(this); }
void Collider2D::onDestroy() { app().physics().remove(this); }

bool CircleCollider2D::containsPoint(Vec2 p) const {
  const Vec2 s = gameObject().worldScale();
  // The larger axis scale wins, keeping the shape a circle: radius 0.5 at scale (2, -3) gives 1.5.
  const float r = radius * std::max(std::fabs(s.x), std::fabs(s.y));
  const Vec2 c = gameObject().worldPosition() + rotateDeg({offset.x * s.x, offset.y * s.y}, gameObject().worldRotation());
  const Vec2 d = p - c;
  return d.x * d.x + d.y * d.y <= r * r;
}

bool BoxCollider2D::containsPoint(Vec2 p) const {
  const Vec2 s = gameObject().worldScale();
  // Undoing the object's rotation allows an axis-aligned test, so the offset is scaled but not
  // rotated.
  const Vec2 local = rotateDeg(p - gameObject().worldPosition(), -gameObject().worldRotation());
  const Vec2 half{std::fabs(size.x * s.x) / 2, std::fabs(size.y * s.y) / 2};
  const Vec2 o{offset.x * s.x, offset.y * s.y};
  return std::fabs(local.x - o.x) <= half.x && std::fabs(local.y - o.y) <= half.y;
}

RaycastHit Physics2D::raycast(Vec2 origin, Vec2 direction, unsigned layerMask) const {
  (void)direction;  // only point queries are needed: the first collider containing the point
  // On overlap the earliest added collider wins; re-enabling one puts it last.
  for (Collider2D* c : colliders_) {
    // The shift needs a layer from 0 to 31.
    if (!(layerMask & (1u << c->layer))) continue;
    if (!c->isActiveAndEnabled()) continue;
    if (c->containsPoint(origin)) return {c};
  }
  return {};
}

void Physics2D::add(Collider2D* c) {
  if (std::find(colliders_.begin(), colliders_.end(), c) == colliders_.end()) colliders_.push_back(c);
}

// Removing an absent pointer changes nothing, so onDestroy may follow onDisable.
void Physics2D::remove(Collider2D* c) {
  colliders_.erase(std::remove(colliders_.begin(), colliders_.end(), c), colliders_.end());
}

}  // namespace engine
