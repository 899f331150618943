#pragma once
// Keeps the record of the round for the current cat: the game, when it began, how long it was
// played (game time, until the hero goes or the end panel opens), its catches and the longest
// stretch without a catch. The record is stored once, when the round ends: the end panel opens,
// or the scene is left.
#include <chrono>
#include <string>

#include "engine/Object.h"

class mouseScript;
class GameInfoTransfer;

class RoundRecorder : public engine::Component {
  POUNCEO_COMPONENT(RoundRecorder)
 public:
  struct Parts {
    mouseScript& hero;
    engine::GameObject& mouse;     // the round stops counting when the hero is hidden
    engine::GameObject& endPanel;  // the round is over once it shows
    GameInfoTransfer& gameInfo;    // names the game of the record
  };
  explicit RoundRecorder(Parts parts) : p_(parts) {}

  // Rounds shorter than this without a catch are not stored (a scene left at once).
  float minimumSeconds = 1.f;

  bool stored() const { return finished_; }
  float playedSeconds() const { return played_; }
  float longestGapSeconds() const;

  void start() override;
  void update() override;
  void lateUpdate() override;
  void onDestroy() override;
  // Ends the record now and stores it (once).
  void finish();

 private:
  Parts p_;
  std::string game_;
  int64_t startedAt_ = 0;
  int64_t cat_ = 0;
  float played_ = 0;
  float gap_ = 0;
  float longestGap_ = 0;
  int lastScore_ = 0;
  bool started_ = false;
  bool finished_ = false;
};
