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
  auto* info = a.findWithTag("GameInfo");
  auto* descriptor = info ? info->getComponent<GameInfoTransfer>() : nullptr;
  if (descriptor && descriptor->isCompetitionGame) game_ = "competition";
  else if (descriptor && descriptor->animatedHero) game_ = "weekly:" + descriptor->animatedHero->name();
  else if (descriptor) game_ = descriptor->gameName;
  if (game_.empty()) game_ = "unknown";
  cat_ = a.prefs().getInt(prefkeys::kCurrentCat, 0);
  startedAt_ = std::chrono::duration_cast<std::chrono::seconds>(services::device(a).now().time_since_epoch()).count();
  if (hero) lastScore_ = hero->score;
  started_ = true;
}

float RoundRecorder::longestGapSeconds() const { return std::max(longestGap_, gap_); }

void RoundRecorder::update() {
  if (finished_ || (mouse && !mouse->activeInHierarchy())) return;
  const float dt = app().time().deltaTime;
  played_ += dt;
  gap_ += dt;
  if (hero && hero->score != lastScore_) {
    lastScore_ = hero->score;
    longestGap_ = std::max(longestGap_, gap_);
    gap_ = 0;
  }
}

void RoundRecorder::lateUpdate() {
  if (!finished_ && endPanel && endPanel->activeInHierarchy()) finish();
}

void RoundRecorder::onDestroy() { finish(); }

void RoundRecorder::finish() {
  if (finished_ || !started_) return;
  finished_ = true;
  const int catches = hero ? hero->score : 0;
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
