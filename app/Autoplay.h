#pragma once
// A simulated cat pawing at the screen: now near the hero, now elsewhere, touches held
// and released, sometimes several paws at once.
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
  std::vector<Paw> paws_;
  int nextFinger_ = 100;
  int cooldown_ = 30;
};
