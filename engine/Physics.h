#pragma once
// Orthographic camera and 2D colliders with point queries (a ray cast with zero direction).
#include <vector>

#include "engine/Object.h"

namespace engine {

class Camera : public Component {
  POUNCEO_COMPONENT(Camera)
 public:
  float orthographicSize = 5.4f;  // half the view height in world units
  bool isMain = true;
  // Screen point (reference pixels, y down) to a world point (y up), and back.
  Vec2 screenToWorld(Vec2 screen) const;
  Vec2 worldToScreen(Vec2 world) const;
  float pixelsPerUnit() const { return kReferenceHeight / (2 * orthographicSize); }
};

class Collider2D : public Component {
 public:
  virtual bool containsPoint(Vec2 world) const = 0;
  int layer = 0;
  void onEnable() override;
  void onDisable() override;
  void onDestroy() override;
};

class CircleCollider2D : public Collider2D {
  POUNCEO_COMPONENT(CircleCollider2D)
 public:
  float radius = 0.5f;
  Vec2 offset;
  bool containsPoint(Vec2 world) const override;
};

class BoxCollider2D : public Collider2D {
  POUNCEO_COMPONENT(BoxCollider2D)
 public:
  Vec2 size{1, 1};
  Vec2 offset;
  bool containsPoint(Vec2 world) const override;
};

struct RaycastHit {
  Collider2D* collider = nullptr;
  explicit operator bool() const { return collider != nullptr; }
};

class Physics2D {
 public:
  // Layers that queries see by default: all but layer 2 ("ignore raycast").
  static constexpr unsigned kDefaultMask = ~(1u << 2);
  Physics2D() { colliders_.reserve(64); }
  // With a zero direction: the first enabled collider on an active object that contains the point.
  RaycastHit raycast(Vec2 origin, Vec2 direction, unsigned layerMask = kDefaultMask) const;
  void add(Collider2D* c);
  void remove(Collider2D* c);
  size_t count() const { return colliders_.size(); }

 private:
  std::vector<Collider2D*> colliders_;
};

}  // namespace engine
