#pragma once
// The menu's competition entry: whether the competition is offered (control file and ban
// check), the player's identity (name panel, identifier, registration) and the leaderboard.
#include <functional>
#include <memory>
#include <string>

#include "competition/CompetitionClient.h"
#include "engine/Object.h"
#include "engine/Task.h"

namespace engine {
class LocalizedText;
class UiButton;
class UiInputField;
class UiScrollView;
}  // namespace engine

class CompetitionModeManager : public engine::Component {
  POUNCEO_COMPONENT(CompetitionModeManager)
 public:
  using UserExistsResponse = competition::UserExistsResponse;
  using UserBanInfo = competition::UserBanInfo;

  // Entry and identity.
  engine::GameObject* competitionModePanel = nullptr;
  engine::GameObject* NameInputPanel = nullptr;
  engine::UiInputField* nameInput = nullptr;
  engine::UiButton* continueNameButton = nullptr;
  // A line on the name panel: that the registration is under way, or why it did not go
  // through (no connection, or the server did not take the player); hidden otherwise.
  engine::LocalizedText* nameStatus = nullptr;
  std::string serverUrl;
  int userIdLength = 15;

  // Leaderboard.
  engine::GameObject* leaderboard = nullptr;
  std::shared_ptr<engine::ObjectTemplate> leaderboardEntryTemplate;
  std::shared_ptr<engine::ObjectTemplate> leaderboardCurrentEntryTemplate;
  std::shared_ptr<engine::ObjectTemplate> leaderboardEndSpacer;
  engine::GameObject* leaderboardContent = nullptr;
  engine::UiScrollView* scrollView = nullptr;
  engine::GameObject* elementToScrollTo = nullptr;
  // Shown in the leaderboard when it has no rows: an invitation to set the first score.
  engine::GameObject* leaderboardEmpty = nullptr;

  // Shown in the entry's place when the server cannot be reached, answers nonsense, or no
  // longer knows the stored player; Retry() runs the availability check again.
  engine::GameObject* offlinePanel = nullptr;

  static constexpr const char* kAlphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  // Registration rounds with a taken identifier before giving up (a sane server never gets near).
  static constexpr int kMaxRegistrationRounds = 16;

  void awake() override;
  void start() override;

  void EnterCompetitionMode();
  void CreateNewAccount();
  void IsUserBanned(const std::string& userId);
  engine::Task CheckUserBanRequest(std::string user_id, std::function<void(bool, bool)> callback);
  // Starts the animated focus on the player's row.
  void ScrollToElement();
  // Runs the availability check again (from the offline panel); ignored while one runs.
  // checking(): an availability or ban check is under way.
  void Retry();
  bool checking() const;

  // A fresh identifier from the system's secure random source.
  static std::string GenerateRandomUserId(int length);

  // What a registration exchange ended with.
  enum class Registration { Recorded, Taken, Failed };

 private:
  competition::CompetitionClient client();
  void OnBanCheckResult(bool userExists, bool isBanned);
  engine::Task CheckIfCompetitionModeAvaliable();
  engine::Task GenerateUserIdAndAddUser(std::string userName);
  engine::Task CheckAndAddUser(std::string userId, std::string userName, std::function<void(Registration)> callback);
  engine::Task LoadLeaderBoard(std::string user_id);
  engine::Task GetUserScoreAndCreateAfterTopScore(std::string userId, unsigned load);
  engine::Task DelayedScroll();
  engine::GameObject* addRow(const std::shared_ptr<engine::ObjectTemplate>& tmpl, int rank, const std::string& name,
                             int score);
  void addSpacer();
  void clearRows();
  void layOutRows();
  void ShowOffline(bool on);
  // A leaderboard load failed: the offline tile shows until the next availability check.
  void BoardFailed();
  // Shows the name panel's line with the text of `key`, or hides it (nullptr).
  void ShowNameStatus(const char* key);

  engine::TaskScheduler::Id registration_ = 0;
  // Leaderboard loads may overlap (two taps before the first reply): each is numbered, an
  // older reply never replaces a newer list, and the player's own row is only added to the
  // list of the load that asked for it.
  unsigned lastLoad_ = 0;
  unsigned shownLoad_ = 0;
  engine::TaskScheduler::Id check_ = 0;
  engine::TaskScheduler::Id ban_ = 0;
  bool boardFailed_ = false;
};
