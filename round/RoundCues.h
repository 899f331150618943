#pragma once
// The round's sound cues: a beep for each of a countdown's last seconds, and a chord when the
// round ends (the countdown runs out, or the end panel opens). The chord plays on past a
// scene change, so a competition round that returns to the menu still ends with it.
#include "engine/Audio.h"
#include "engine/Object.h"

class TimerManager;

class RoundCues : public engine::Component {
  POUNCEO_COMPONENT(RoundCues)
 public:
  struct Parts {
    TimerManager& round;  // its countdown's time left
    engine::GameObject& timerPanel;
    engine::GameObject& endPanel;
  };
  explicit RoundCues(Parts parts) : p_(parts) {}

  engine::SoundClipPtr beep;
  engine::SoundClipPtr ending;
  int beepSeconds = 5;  // the countdown's last seconds that beep
  float volume = 0.8f;

  int beeps() const { return beeps_; }
  int endings() const { return endings_; }

  void update() override;

 private:
  void play(const engine::SoundClipPtr& clip);
  Parts p_;
  int lastSecond_ = -1;
  bool counting_ = false;
  bool ended_ = false;
  int beeps_ = 0;
  int endings_ = 0;
};
