#pragma once
// Ends an ordinary round by itself after the owner's session length ("sessionMinutes": 5, 10 or
// 15; anything else leaves the round untimed): the hero goes and the end-of-round panel opens,
// saying it is time for a break and how many minutes were played. The next round waits for the
// owner's held press, as after any round.
// Game time is counted, so a paused round does not run its session down. Competition rounds keep
// their own countdown and are left alone.
#include "engine/Object.h"
#include "engine/Ui.h"

class TimerManager;
class GameInfoTransfer;

class SessionTimer : public engine::Component {
  POUNCEO_COMPONENT(SessionTimer)
 public:
  struct Parts {
    TimerManager& round;  // opens the end panel
    engine::GameObject& mouse;
    // On the end panel, hidden until the session ends: the break notice and its minutes line.
    engine::GameObject& breakNotice;
    engine::UiLabel& minutesPlayed;
    GameInfoTransfer& gameInfo;  // a competition round keeps its own countdown
  };
  explicit SessionTimer(Parts parts) : p_(parts) {}

  // Session length in seconds; 0 when the round has none.
  float limitSeconds() const { return limit_; }
  float elapsedSeconds() const { return elapsed_; }
  bool ended() const { return ended_; }
  // Game time already spent in this session before the round began (variety mode carries it over).
  void carryOver(float seconds) { elapsed_ = seconds; }

  void start() override;
  void update() override;

 private:
  Parts p_;
  float limit_ = 0;
  float elapsed_ = 0;
  bool ended_ = false;
};
