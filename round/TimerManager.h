#pragma once
// The round controller: creates the after-round ad units once per process, places a weekly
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
namespace services {
class RewardedAd;
class InterstitialAd;
}  // namespace services

// The after-round units: made by the first round scene of the process, kept for the rest of it.
struct TimerManagerStatics {
  std::shared_ptr<services::RewardedAd> rewardedDoubleAfterGame;
  std::shared_ptr<services::InterstitialAd> interstitialAfterGame;
};

class TimerManager : public engine::Component {
  POUNCEO_COMPONENT(TimerManager)
 public:
  engine::GameObject* timer = nullptr;
  engine::GameObject* timerPanel = nullptr;
  engine::GameObject* pauseButton = nullptr;
  engine::UiLabel* catchesText = nullptr;
  std::string serverUrl;
  engine::GameObject* mouse = nullptr;
  engine::GameObject* mouseTail = nullptr;
  engine::GameObject* endPanel = nullptr;
  // Says the score is on its way when the server is slow to take it (shown after half a second).
  engine::GameObject* sendingNotice = nullptr;
  // The control that opens the end panel; hidden with the pause button in competition rounds.
  engine::GameObject* endPanelButton = nullptr;
  GameInfoTransfer* _gameInfoTransfer = nullptr;
  engine::UiImage* pi = nullptr;
  float time = 0;
  // Bounds of the score submission request: those of every competition exchange.
  engine::HttpOptions submitOptions = competition::competitionRequestOptions();

  static TimerManagerStatics& statics(engine::App& app);

  void start() override;
  void showEndPanel();
  engine::Task SubmitScore(std::string userId, std::function<void(bool)> callback);

 private:
  engine::Task countdown();
  engine::Task showSendingNotice(std::shared_ptr<bool> sent);
  void placeAnimatedHero();
  void createAfterRoundUnits();
};
