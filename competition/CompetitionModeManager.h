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

  // What the competition panel builds for the manager.
  struct Parts {
    // The entry tile, and its stand-in shown when the server cannot be reached, answers
    // nonsense, or no longer knows the stored player (Retry() runs the check again).
    engine::GameObject& competitionModePanel;
    engine::GameObject& offlinePanel;
    // The name panel: its field, its Continue control, and a line that says the registration
    // is under way or why it did not go through (hidden otherwise).
    engine::GameObject& NameInputPanel;
    engine::UiInputField& nameInput;
    engine::UiButton& continueNameButton;
    engine::LocalizedText& nameStatus;
    // The leaderboard, the scroll view and content its rows go in, and the invitation to set
    // the first score that it shows while it has no rows.
    engine::GameObject& leaderboard;
    engine::UiScrollView& scrollView;
    engine::GameObject& leaderboardContent;
    engine::GameObject& leaderboardEmpty;
    std::shared_ptr<const engine::ObjectTemplate> leaderboardEntryTemplate;
    std::shared_ptr<const engine::ObjectTemplate> leaderboardCurrentEntryTemplate;
    std::shared_ptr<const engine::ObjectTemplate> leaderboardEndSpacer;
  };
  explicit CompetitionModeManager(Parts parts) : parts_(std::move(parts)) {}

  std::string serverUrl;
  int userIdLength = 15;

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
  // The player's row of the shown list, or null.
  engine::GameObject* elementToScrollTo() const { return elementToScrollTo_; }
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
  engine::GameObject* addRow(const std::shared_ptr<const engine::ObjectTemplate>& tmpl, int rank,
                             const std::string& name, int score);
  void addSpacer();
  void clearRows();
  void layOutRows();
  void ShowOffline(bool on);
  // A leaderboard load failed: the offline tile shows until the next availability check.
  void BoardFailed();
  // Shows the name panel's line with the text of `key`, or hides it (nullptr).
  void ShowNameStatus(const char* key);

  Parts parts_;
  engine::GameObject* elementToScrollTo_ = nullptr;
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
