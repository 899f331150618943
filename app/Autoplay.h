#pragma once
// A simulated cat pawing at the screen: now near the hero, now elsewhere, touches held
// and released, sometimes several paws at once. Its touches are marked simulated, so the
// owner's own presses and keys in a window still reach the owner-only controls.
#include <random>
#include <vector>

#include "engine/Math.h"

namespace engine {
class App;
}

class Autoplay {
 public:
  explicit Autoplay(unsigned seed) : rng_(seed) {}
  void drive(engine::App& app);

 private:
  struct Paw {
    int finger;
    engine::Vec2 at;
    int framesLeft;
  };
  float uniform(float a, float b) { return std::uniform_real_distribution<float>(a, b)(rng_); }
  std::mt19937 rng_;
  // Finger ids clear of the mouse's (0) and the platform's touches (1 to 65536).
  static constexpr int kFirstFinger = 1 << 20, kLastFinger = 1 << 30;
  std::vector<Paw> paws_;
  int nextFinger_ = kFirstFinger;
  int cooldown_ = 30;
};
