/*
 * Turns control points into a curve that can be walked by distance, and moves an object along it.
 * setPoints() samples the curve into a table of running lengths; pointAt() uses paramAt() to turn
 * a distance into a curve parameter and curve() to evaluate it. The follower advances its distance
 * in update(), and place() writes the resulting position and rotation to the target.
 */
#include "engine/Spline.h"

#include <algorithm>
#include <cmath>

#include "engine/App.h"

namespace engine {

void SplinePath::setPoints(std::vector<Vec2> points, bool closed) {
  points_ = std::move(points);
  closed_ = closed;
  table_.clear();
  length_ = 0;
  const int n = static_cast<int>(points_.size());
  if (n < 2) return;
  // A closed path has one more segment, from the last point back to the first: 4 points make 4
  // segments closed and 3 open, so the table gets 129 or 97 entries.
  const int segments = closed_ ? n : n - 1;
  const int samples = segments * kSamplesPerSegment;
  table_.reserve(samples + 1);
  table_.push_back(0);
  Vec2 prev = curve(0);
  for (int i = 1; i <= samples; ++i) {
    const Vec2 p = curve(static_cast<float>(i) / kSamplesPerSegment);
    // Length is the sum of straight chords between samples, so the table never decreases, which
    // the binary search in paramAt() relies on.
    length_ += (p - prev).length();
    table_.push_back(length_);
    prev = p;
  }
}

Vec2 SplinePath::curve(float t) const {
  const int n = static_cast<int>(points_.size());
  const int segments = closed_ ? n : n - 1;
  t = std::clamp(t, 0.f, static_cast<float>(segments));
  // At t == segments the index is held at the last segment with u = 1, so the end of the path is
  // reached without stepping past it.
  int seg = std::min(static_cast<int>(t), segments - 1);
  const float u = t - seg;
  // Neighbours outside the range wrap on a closed path (-1 becomes 3 with 4 points) and repeat the
  // end point on an open one.
  auto at = [&](int i) {
    if (closed_) return points_[((i % n) + n) % n];
    return points_[std::clamp(i, 0, n - 1)];
  };
  const Vec2 p0 = at(seg - 1), p1 = at(seg), p2 = at(seg + 1), p3 = at(seg + 2);
  const float u2 = u * u, u3 = u2 * u;
  auto f = [&](float a, float b, float c, float d) {
    return 0.5f * (2 * b + (-a + c) * u + (2 * a - 5 * b + 4 * c - d) * u2 + (-a + 3 * b - 3 * c + d) * u3);
  };
  return {f(p0.x, p1.x, p2.x, p3.x), f(p0.y, p1.y, p2.y, p3.y)};
}

float SplinePath::paramAt(float distance) const {
  if (table_.size() < 2) return 0;
  distance = std::clamp(distance, 0.f, length_);
  // Finds the first sample at or beyond the distance and interpolates from the one before. With a
  // table of 0, 2, 4, distance 3 gives i = 2 and frac = 0.5, hence parameter 1.5 / 32.
  auto it = std::lower_bound(table_.begin(), table_.end(), distance);
  size_t i = static_cast<size_t>(it - table_.begin());
  if (i == 0) return 0;
  if (i >= table_.size()) i = table_.size() - 1;
  const float a = table_[i - 1], b = table_[i];
  // Coincident control points produce equal neighbouring entries; the test avoids dividing by
  // zero.
  const float frac = b > a ? (distance - a) / (b - a) : 0;
  return (static_cast<float>(i - 1) + frac) / kSamplesPerSegment;
}

Vec2 SplinePath::pointAt(float distance) const {
  if (points_.empty()) return {};
  if (points_.size() == 1) return points_[0];
  return curve(paramAt(distance));
}

Vec2 SplinePath::tangentAt(float distance) const {
  // The direction comes from two points up to 0.05 either side, cut off at the path's ends; if
  // they coincide, the result is (1, 0).
  const float d0 = std::max(0.f, distance - 0.05f), d1 = std::min(length_, distance + 0.05f);
  const Vec2 t = pointAt(d1) - pointAt(d0);
  const float l = t.length();
  return l > 0 ? t / l : Vec2{1, 0};
}

Vec2 SplinePath::worldPointAt(float distance) const {
  const Vec2 local = pointAt(distance);
  const Vec2 s = gameObject().worldScale();
  return gameObject().worldPosition() + rotateDeg({local.x * s.x, local.y * s.y}, gameObject().worldRotation());
}

void SplineFollower::setDistance(float d) {
  const float len = path ? path->length() : 0;
  distance_ = std::clamp(d, 0.f, len);
  place();
}

void SplineFollower::start() {
  if (!path) path = getComponent<SplinePath>();
  place();
}

void SplineFollower::update() {
  if (!path || path->length() <= 0) return;
  const float len = path->length();
  distance_ += speed * direction_ * app().time().deltaTime;
  switch (endMode) {
    case EndMode::Loop:
      if (distance_ >= len) distance_ = std::fmod(distance_, len);
      // Handles backward movement: with length 10, a distance of -3 becomes 7.
      if (distance_ < 0) distance_ = len + std::fmod(distance_, len);
      break;
    case EndMode::PingPong:
      if (distance_ >= len) {
        // Reflects the overshoot: with length 10, 10.4 becomes 9.6 and the direction turns. The
        // clamp below covers a step longer than the path, such as 25, which reflects to -5 and
        // ends at 0.
        distance_ = len - (distance_ - len);
        direction_ = -1;
      } else if (distance_ <= 0) {
        distance_ = -distance_;
        direction_ = 1;
      }
      distance_ = std::clamp(distance_, 0.f, len);
      break;
    case EndMode::Clamp: distance_ = std::clamp(distance_, 0.f, len); break;
  }
  place();
}

void SplineFollower::place() {
  if (!path || !target) return;
  target->setWorldPosition(path->worldPointAt(distance_));
  if (faceDirection) {
    // The tangent points towards growing distance, so direction_ turns the target round on the
    // return leg of a ping-pong.
    Vec2 t = path->tangentAt(distance_) * direction_;
    target->transform().localRotation = std::atan2(t.y, t.x) * 180.f / 3.14159265f;
  }
}

}  // namespace engine
