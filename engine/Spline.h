#pragma once
// A smooth path through control points (centripetal-free uniform Catmull-Rom), with an
// arc-length table, and a follower that moves an object along it at a speed.
#include <vector>

#include "engine/Object.h"

namespace engine {

class SplinePath : public Component {
  POUNCEO_COMPONENT(SplinePath)
 public:
  // Control points in the path object's local space. Call rebuild() after changing them.
  void setPoints(std::vector<Vec2> points, bool closed);
  const std::vector<Vec2>& points() const { return points_; }
  bool closed() const { return closed_; }
  float length() const { return length_; }
  // Position (local space of the path object) and tangent direction at a distance along the path.
  Vec2 pointAt(float distance) const;
  Vec2 tangentAt(float distance) const;
  Vec2 worldPointAt(float distance) const;

 private:
  Vec2 curve(float t) const;  // t in [0, segments]
  float paramAt(float distance) const;
  std::vector<Vec2> points_;
  bool closed_ = false;
  std::vector<float> table_;  // arc length at each sample
  float length_ = 0;
  static constexpr int kSamplesPerSegment = 32;
};

class SplineFollower : public Component {
  POUNCEO_COMPONENT(SplineFollower)
 public:
  enum class EndMode { Loop, PingPong, Clamp };
  SplinePath* path = nullptr;   // found on the same object when empty
  GameObject* target = nullptr; // the object placed on the path
  float speed = 3.f;            // world units per second (game time)
  EndMode endMode = EndMode::Loop;
  bool faceDirection = true;    // turn the target along the path

  float distance() const { return distance_; }
  // Sets the distance along the path, clamped to [0, length].
  void setDistance(float d);
  void start() override;
  void update() override;
  void place();

 private:
  float distance_ = 0;
  float direction_ = 1;
};

}  // namespace engine
