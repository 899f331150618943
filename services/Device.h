#pragma once
// The device: vibration, sharing, opening addresses, reachability, the local clock and
// random numbers. The desktop implementation and a controllable double for tests.
#include <chrono>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace engine {
class App;
}

namespace services {

class Device {
 public:
  virtual ~Device() = default;
  virtual void vibrate() = 0;
  // Shows the system's share sheet with the text.
  virtual void share(const std::string& text) = 0;
  // Opens a web, store or mail address with the system's opener. False when refused.
  virtual bool openUrl(const std::string& url) = 0;
  virtual bool internetReachable() = 0;
  // Local clock: seconds since the epoch and the local UTC offset in seconds.
  virtual std::chrono::system_clock::time_point now() = 0;
  virtual int utcOffsetSeconds() = 0;
  // Uniform whole number in [minInclusive, maxExclusive).
  virtual int randomRange(int minInclusive, int maxExclusive) = 0;
  virtual float randomValue() = 0;  // [0, 1]
};

// True for the schemes the desktop opener accepts: http, https and mailto.
bool isOpenableAddress(const std::string& url);

class DesktopDevice : public Device {
 public:
  explicit DesktopDevice(engine::App& app);
  void vibrate() override;
  void share(const std::string& text) override;
  bool openUrl(const std::string& url) override;
  // True when a network interface other than loopback is up.
  bool internetReachable() override;
  std::chrono::system_clock::time_point now() override { return std::chrono::system_clock::now(); }
  int utcOffsetSeconds() override;
  int randomRange(int minInclusive, int maxExclusive) override;
  float randomValue() override;
  int vibrations() const { return vibrations_; }

 private:
  engine::App& app_;
  std::mt19937 rng_;
  int vibrations_ = 0;
};

// Test double: records every call; clock and random numbers are set by the test.
class FakeDevice : public Device {
 public:
  void vibrate() override { ++vibrations; }
  void share(const std::string& text) override { shared.push_back(text); }
  bool openUrl(const std::string& url) override {
    opened.push_back(url);
    return isOpenableAddress(url);
  }
  bool internetReachable() override { return reachable; }
  std::chrono::system_clock::time_point now() override { return clock; }
  int utcOffsetSeconds() override { return utcOffset; }
  int randomRange(int minInclusive, int maxExclusive) override;
  float randomValue() override;

  int vibrations = 0;
  std::vector<std::string> shared;
  std::vector<std::string> opened;
  bool reachable = true;
  std::chrono::system_clock::time_point clock{};
  int utcOffset = 0;
  // Values returned by randomRange in turn (clamped into range); empty: a seeded generator.
  std::vector<int> randomQueue;
  std::mt19937 rng{12345};
  std::vector<std::pair<int, int>> rangesAsked;
};

}  // namespace services
