/*
 * Times the retries behind the offline tile. Enabling it resets the timers, and each update polls
 * the network and starts a try when one is due. A tap or a returning network resets the wait to
 * its shortest. Tries go through the manager, whose checking() blocks further ones until the check
 * ends.
 */
#include "competition/CompetitionOfflineTile.h"

#include <algorithm>

#include "competition/CompetitionModeManager.h"
#include "engine/App.h"
#include "engine/Localization.h"
#include "services/Services.h"

namespace {
constexpr const char* kTapHint = "competition_offline_retry";
constexpr const char* kTryingHint = "competition_offline_trying";
}  // namespace

void CompetitionOfflineTile::onEnable() {
  // Shown again after a failed try: back to the tap hint, the automatic tries start over.
  trying_ = false;
  parts_.hint.setKey(kTapHint);
  const float now = app().time().unscaledTime;
  retryWait_ = kFirstRetrySeconds;
  nextRetry_ = now + retryWait_;
  nextPoll_ = now + kPollSeconds;
  reachable_ = services::device(app()).internetReachable();
}

void CompetitionOfflineTile::update() {
  const float now = app().time().unscaledTime;
  if (parts_.manager.checking()) return;
  // The try has ended and the tile is still up, so the tap hint returns.
  if (trying_) {
    trying_ = false;
    parts_.hint.setKey(kTapHint);
  }
  if (now >= nextPoll_) {
    nextPoll_ = now + kPollSeconds;
    const bool was = reachable_;
    reachable_ = services::device(app()).internetReachable();
    if (reachable_ && !was) {
      app().log().info("CompetitionModeManager: The network is back");
      retryWait_ = kFirstRetrySeconds;
      tryNow();
      return;
    }
  }
  // Without a network a try cannot succeed: wait for it to come back instead.
  if (reachable_ && now >= nextRetry_) {
    // Doubled before tryNow() adds it to the clock: after the first 5 seconds, further automatic
    // tries follow at 10, 20, 40 and then 60 seconds.
    retryWait_ = std::min(retryWait_ * 2, kMaxRetrySeconds);
    tryNow();
  }
}

void CompetitionOfflineTile::Retry() {
  if (parts_.manager.checking()) return;
  retryWait_ = kFirstRetrySeconds;
  tryNow();
}

void CompetitionOfflineTile::tryNow() {
  nextRetry_ = app().time().unscaledTime + retryWait_;
  trying_ = true;
  parts_.hint.setKey(kTryingHint);
  parts_.manager.Retry();
}
