/*
 * Measures one round and hands it to CatRecords. start fixes the game, cat and start time, update
 * adds up game time and tracks the gap between catches while the hero is active, and finish writes
 * the record, reached from either lateUpdate or onDestroy.
 */
#include "round/RoundRecorder.h"

#include <algorithm>
#include <cmath>

#include "engine/App.h"
#include "engine/Prefs.h"
#include "core/CatRecords.h"
#include "core/GameInfoTransfer.h"
#include "core/PrefKeys.h"
#include "round/mouseScript.h"
#include "services/Services.h"

void RoundRecorder::start() {
  engine::App& a = app();
  const GameInfoTransfer& descriptor = p_.gameInfo;
  if (descriptor.isCompetitionGame) game_ = "competition";
  else if (descriptor.animatedHero) game_ = "weekly:" + descriptor.animatedHero->name();
  else game_ = descriptor.gameName;
  if (game_.empty()) game_ = "unknown";
  cat_ = a.prefs().getInt(prefkeys::kCurrentCat, 0);
  startedAt_ = std::chrono::duration_cast<std::chrono::seconds>(services::device(a).now().time_since_epoch()).count();
  // A score already on the hero is the baseline, not a catch.
  lastScore_ = p_.hero.score;
  started_ = true;
}

// Counts the gap still open: a longest gap of 12 and 20 seconds since the last catch give 20.
float RoundRecorder::longestGapSeconds() const { return std::max(longestGap_, gap_); }

void RoundRecorder::update() {
  if (finished_ || !p_.mouse.activeInHierarchy()) return;
  const float dt = app().time().deltaTime;
  played_ += dt;
  gap_ += dt;
  if (p_.hero.score != lastScore_) {
    lastScore_ = p_.hero.score;
    longestGap_ = std::max(longestGap_, gap_);
    gap_ = 0;
  }
}

void RoundRecorder::lateUpdate() {
  if (!finished_ && p_.endPanel.activeInHierarchy()) finish();
}

void RoundRecorder::onDestroy() { finish(); }

void RoundRecorder::finish() {
  // Without start there is no game or start time to record.
  if (finished_ || !started_) return;
  // Set before the length check, so a round dropped as too short is not looked at again.
  finished_ = true;
  const int catches = p_.hero.score;
  if (played_ < minimumSeconds && catches == 0) return;
  engine::App& a = app();
  RoundRecord r;
  r.cat = cat_;
  r.game = game_;
  r.start = startedAt_;
  r.lengthMs = std::llround(static_cast<double>(played_) * 1000);
  r.catches = catches;
  r.longestGapMs = std::llround(static_cast<double>(longestGapSeconds()) * 1000);
  CatRecords(a.prefs(), a.log()).addRound(r);
}
