#pragma once
// The round controller: creates the after-round ad units once per game session, places a weekly
// game's animated hero, runs the countdown of a timed (competition) round and, at its end,
// counts the round, reports it, hides the hero and submits the score. Opening the end panel
// also ends the round: the hero goes.
#include <functional>
#include <memory>
#include <string>

#include "competition/ScoreSubmission.h"
#include "engine/Http.h"
#include "engine/Object.h"
#include "engine/Task.h"
#include "engine/Ui.h"

class GameInfoTransfer;
struct GameSession;

class TimerManager : public engine::Component {
  POUNCEO_COMPONENT(TimerManager)
 public:
  struct Parts {
    engine::UiImage& timer;  // the countdown's fill
    engine::GameObject& timerPanel;
    engine::GameObject& pauseButton;
    // The control that opens the end panel; hidden with the pause button in competition rounds.
    engine::GameObject& endPanelButton;
    engine::UiLabel& catchesText;  // the score that is submitted
    engine::GameObject& mouse;
    engine::GameObject& mouseTail;
    engine::GameObject& endPanel;
    // Says the score is on its way when the server is slow to take it (shown after half a second).
    engine::GameObject& sendingNotice;
    GameInfoTransfer& gameInfoTransfer;
    GameSession& session;  // keeps the after-round ad units
  };
  explicit TimerManager(Parts parts) : p_(parts) {}

  std::string serverUrl;
  float time = 0;
  // Bounds of the score submission request: those of every competition exchange.
  engine::HttpOptions submitOptions = competition::competitionRequestOptions();

  void start() override;
  void showEndPanel();
  engine::Task SubmitScore(std::string userId, std::function<void(bool)> callback);

 private:
  engine::Task countdown();
  engine::Task showSendingNotice(std::shared_ptr<bool> sent);
  void placeAnimatedHero();
  void createAfterRoundUnits();

  Parts p_;
};
