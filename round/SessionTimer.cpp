/*
 * Adds up game time until the session limit, then closes the round once through TimerManager.
 * carryOver may preload the elapsed time, so the limit spans several rounds.
 */
#include "round/SessionTimer.h"

#include <cmath>

#include "engine/App.h"
#include "engine/Localization.h"
#include "engine/Prefs.h"
#include "core/GameInfoTransfer.h"
#include "core/PrefKeys.h"
#include "round/TimerManager.h"

void SessionTimer::start() {
  engine::App& a = app();
  const int minutes = a.prefs().getInt(prefkeys::kSessionMinutes, 0);
  if (p_.gameInfo.isCompetitionGame || (minutes != 5 && minutes != 10 && minutes != 15)) {
    setEnabled(false);
    return;
  }
  // elapsed_ is not reset here, so carryOver works whether it is called before or after start.
  limit_ = static_cast<float>(minutes) * 60.f;
}

void SessionTimer::update() {
  if (ended_ || limit_ <= 0) return;
  elapsed_ += app().time().deltaTime;
  if (elapsed_ < limit_) return;
  ended_ = true;
  engine::App& a = app();
  // Includes carried-over time; 300.02 seconds rounds to 5 minutes.
  const int minutes = static_cast<int>(std::lround(elapsed_ / 60));
  a.log().info("The session's " + std::to_string(static_cast<int>(limit_ / 60)) + " minutes are over: ending the round");
  p_.mouse.setActive(false);
  p_.minutesPlayed.setText(a.i18n().translate("end_break_played") + " " + std::to_string(minutes));
  p_.breakNotice.setActive(true);
  p_.round.showEndPanel();
}
