#pragma once
// The competition tile's stand-in while the server cannot be reached: it says so, tries again
// when tapped, and by itself when the device's network comes back (and now and then while the
// network is up but the server is not answering).
#include "engine/Object.h"

class CompetitionModeManager;
namespace engine {
class LocalizedText;
}

class CompetitionOfflineTile : public engine::Component {
  POUNCEO_COMPONENT(CompetitionOfflineTile)
 public:
  struct Parts {
    CompetitionModeManager& manager;
    engine::LocalizedText& hint;  // "tap to try again", or "connecting" while a try runs
  };
  explicit CompetitionOfflineTile(const Parts& parts) : parts_(parts) {}

  // How often reachability is read, and the first and longest wait between tries of their own.
  static constexpr float kPollSeconds = 1;
  static constexpr float kFirstRetrySeconds = 5;
  static constexpr float kMaxRetrySeconds = 60;

  void onEnable() override;
  void update() override;
  // A tap on the tile.
  void Retry();

 private:
  void tryNow();
  Parts parts_;
  float nextPoll_ = 0;
  float nextRetry_ = 0;
  float retryWait_ = kFirstRetrySeconds;
  bool reachable_ = true;
  bool trying_ = false;
};
