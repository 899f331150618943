/*
 * Polls the countdown and the end panel on each update and turns their changes into sounds; once
 * ended_ is set, nothing more plays.
 */
#include "round/RoundCues.h"

#include <cmath>

#include "engine/App.h"
#include "round/TimerManager.h"

void RoundCues::play(const engine::SoundClipPtr& clip) {
  if (clip) app().audio().play(*clip, false, volume);
}

void RoundCues::update() {
  if (ended_) return;
  if (p_.timerPanel.activeInHierarchy()) {
    if (p_.round.time > 0) {
      // A time of 0 ends the round only after a running countdown was seen.
      counting_ = true;
      // With 4.2 seconds left this gives 5, so each second beeps as it begins.
      const int second = static_cast<int>(std::ceil(p_.round.time));
      if (second <= beepSeconds && second != lastSecond_) {
        ++beeps_;
        play(beep);
      }
      lastSecond_ = second;
    } else if (counting_) {
      ended_ = true;
    }
  }
  if (p_.endPanel.activeInHierarchy()) ended_ = true;
  if (ended_) {
    ++endings_;
    play(ending);
  }
}
