/*
 * Runs the menu's competition entry as tasks that wait on server requests. At start the control
 * file is fetched; if the competition is on, a stored player goes through the ban check, while a
 * player without an identifier sees the entry tile at once. Entering opens the name panel, or runs
 * a ban check and a leaderboard load side by side. Registration repeats until an identifier is
 * recorded, stores it in the preferences and then loads the board. Overlapping replies are
 * reconciled through boardFailed_ and the load numbers, and elementToScrollTo_ follows the
 * player's row.
 */
#include "competition/CompetitionModeManager.h"

#include <sys/random.h>

#include <cerrno>
#include <cstring>
#include <random>

#include "competition/LeaderboardEntryUI.h"
#include "competition/ScrollViewFocusFunctions.h"
#include "competition/UserNamePanelController.h"
#include "engine/App.h"
#include "engine/Localization.h"
#include "engine/Prefs.h"
#include "engine/Ui.h"
#include "engine/UiControls.h"
#include "core/PrefKeys.h"
#include "services/Services.h"

using competition::Outcome;

namespace {

const char* trueFalse(bool v) { return v ? "True" : "False"; }

// The name panel's line while registering and after a registration that did not go through.
constexpr const char* kNameSending = "competition_offline_trying";
constexpr const char* kNameOffline = "competition_name_offline";
// Also shown when the answer cannot be read and when every identifier tried was taken.
constexpr const char* kNameRefused = "competition_name_refused";

// Replies quoted in log lines are cut to keep one bad answer from flooding the log.
std::string clip(const std::string& text) {
  constexpr size_t kMax = 4096;
  // Sizes are bytes, so a cut may split a multi-byte character. A text of 5000 bytes gives its
  // first 4096 followed by "... (5000 bytes)".
  if (text.size() <= kMax) return text;
  return text.substr(0, kMax) + "... (" + std::to_string(text.size()) + " bytes)";
}

// "Protocol error", and for a redirect where it pointed.
std::string protocolErrorLine(const engine::HttpRequest& req) {
  return competition::isRedirect(req) ? "Protocol error - " + competition::failureText(req) : "Protocol error";
}

// Bytes from getrandom(2); falls back to the random device (/dev/urandom) if the call is refused.
void secureRandomBytes(unsigned char* out, size_t n) {
  size_t got = 0;
  while (got < n) {
    // The call may deliver fewer bytes than asked for, so each pass continues at `got`; an
    // interrupted call is simply repeated.
    const ssize_t r = getrandom(out + got, n - got, 0);
    if (r > 0) {
      got += static_cast<size_t>(r);
    } else if (r < 0 && errno == EINTR) {
      continue;
    } else {
      std::random_device dev("/dev/urandom");
      // Fills only what is still missing, which also ends the outer loop.
      for (; got < n; ++got) out[got] = static_cast<unsigned char>(dev());
    }
  }
}

}  // namespace

void CompetitionModeManager::awake() {
  // client() is built from this address, so it has to be set before start() sends the first
  // request.
  serverUrl = app().settings().text("competitionBaseUrl");
  userIdLength = 15;
}

void CompetitionModeManager::start() {
  // Neither tile shows until the first check has an answer.
  parts_.competitionModePanel.setActive(false);
  parts_.offlinePanel.setActive(false);
  check_ = startTask(CheckIfCompetitionModeAvaliable());
}

void CompetitionModeManager::Retry() {
  // A second check would overwrite check_, and checking() would lose sight of the first.
  if (checking()) return;
  app().log().info("CompetitionModeManager: Trying the server again");
  check_ = startTask(CheckIfCompetitionModeAvaliable());
}

bool CompetitionModeManager::checking() const {
  // An id of 0 means that no such task was started yet. The availability check starts the ban
  // check before it ends itself, so the two read as one unbroken span.
  return (check_ && app().tasks().running(check_)) || (ban_ && app().tasks().running(ban_));
}

void CompetitionModeManager::ShowNameStatus(const char* key) {
  // The text is set before the line is shown, so an old message does not appear first. Hiding
  // leaves the old key in place.
  if (key) parts_.nameStatus.setKey(key);
  parts_.nameStatus.gameObject().setActive(key != nullptr);
}

void CompetitionModeManager::BoardFailed() {
  // Remembered because the ban check started beside the load may answer later, and its good result
  // would otherwise take the offline tile away.
  boardFailed_ = true;
  ShowOffline(true);
}

void CompetitionModeManager::ShowOffline(bool on) {
  parts_.offlinePanel.setActive(on);
  // Works one way only: turning the offline tile off does not bring the entry tile back, so
  // callers activate that themselves.
  if (on) parts_.competitionModePanel.setActive(false);
}

competition::CompetitionClient CompetitionModeManager::client() {
  return competition::CompetitionClient(app().http(), serverUrl);
}

std::string CompetitionModeManager::GenerateRandomUserId(int length) {
  // 62 symbols: bytes from 248 up are dropped so every symbol is equally likely.
  constexpr unsigned kSymbols = 62;
  // 256 - 256 % 62 = 248, which is four full rounds of the alphabet. Byte 247 gives index 61, the
  // '9'; bytes 248 to 255 would give the first eight letters an extra chance.
  constexpr unsigned kLimit = 256 - 256 % kSymbols;
  std::string id;
  // Catches negative lengths too, which would turn into huge sizes in the casts below.
  if (length <= 0) return id;
  id.reserve(static_cast<size_t>(length));
  unsigned char buf[64];
  while (id.size() < static_cast<size_t>(length)) {
    secureRandomBytes(buf, sizeof buf);
    for (unsigned char b : buf) {
      if (b >= kLimit) continue;
      id.push_back(kAlphabet[b % kSymbols]);
      // Leaves the rest of the buffer unused. If too many bytes were dropped instead, the outer
      // loop draws a new buffer.
      if (id.size() == static_cast<size_t>(length)) break;
    }
  }
  return id;
}

// Availability.

engine::Task CompetitionModeManager::CheckIfCompetitionModeAvaliable() {
  engine::Log& log = app().log();
  // A board failure from before this check must not make OnBanCheckResult() keep the offline tile.
  boardFailed_ = false;
  auto c = client();
  log.info("CompetitionModeManager: Starting request to " + c.controlFileUrl());
  auto req = c.getControlFile();
  co_await *req;

  // Stays true when the request fails. A stored player then still meets the ban check, whose own
  // failure brings up the offline tile; a player without an identifier gets the entry tile.
  bool available = true;
  if (competition::outcomeOf(*req) != Outcome::Success) {
    log.warning("CompetitionModeManager: Request failed - " + competition::failureText(*req) +
                " | Defaulting to competition available = true");
  } else {
    log.info("CompetitionModeManager: Received JSON - " + clip(req->body()));
    const competition::ControlFile file = competition::readControlFile(req->body());
    // Unlike a failed request, an unreadable answer ends the check here: the offline tile shows
    // and no analytics event is sent.
    if (file.kind == competition::ControlFile::Kind::Unreadable) {
      log.error("CompetitionModeManager: Control file is not a JSON object or array - competition entry stays hidden");
      ShowOffline(true);
      co_return;
    }
    log.info("Competition abalable status: " + file.memberText);
    available = file.kind == competition::ControlFile::Kind::Available;
  }
  req.reset();

  services::analytics(app()).reportEvent(std::string("CompetitionModeAvaliable: ") + trueFalse(available));

  if (!available) {
    log.warning("CompetitionModeManager: Competition is NOT available (isCompetitionAvaliable = false)");
    parts_.competitionModePanel.setActive(false);
    // With the competition off, both tiles are hidden.
    ShowOffline(false);
    co_return;
  }
  log.info("CompetitionModeManager: Competition is available");
  auto& prefs = app().prefs();
  if (prefs.has(prefkeys::kUserId)) {
    log.info("CompetitionModeManager: User ID exists, checking ban status");
    // The panels are left alone here; OnBanCheckResult() sets them once the answer is in.
    IsUserBanned(prefs.getText(prefkeys::kUserId, ""));
  } else {
    log.info("CompetitionModeManager: No user ID, showing panel");
    ShowOffline(false);
    parts_.competitionModePanel.setActive(true);
  }
}

// Ban check.

void CompetitionModeManager::IsUserBanned(const std::string& userId) {
  ban_ = startTask(CheckUserBanRequest(userId, [this](bool userExists, bool isBanned) { OnBanCheckResult(userExists, isBanned); }));
}

// The identifier is taken by value so that the coroutine keeps its own copy while it waits. A
// failed request or a status other than "success" reports false for both flags, which the
// manager's handler treats as a missing player. An unreadable answer shows the offline tile and
// skips the callback.
engine::Task CompetitionModeManager::CheckUserBanRequest(std::string user_id, std::function<void(bool, bool)> callback) {
  engine::Log& log = app().log();
  auto req = client().getBanCheck(user_id);
  co_await *req;

  bool userExists = false;
  bool isBanned = false;
  if (competition::outcomeOf(*req) == Outcome::Success) {
    const auto info = competition::readUserBanInfo(req->body());
    if (!info) {
      log.error("CompetitionModeManager: Ban check answer does not read as a ban record - " + clip(req->body()));
      ShowOffline(true);
      co_return;  // no result for the caller
    }
    if (info->status == "success") {
      userExists = info->user_exists;
      isBanned = info->banned;
    } else {
      log.error(info->message);
    }
  } else {
    log.error("Error: " + competition::failureText(*req));
  }
  req.reset();
  if (callback) callback(userExists, isBanned);
}

void CompetitionModeManager::OnBanCheckResult(bool userExists, bool isBanned) {
  engine::Log& log = app().log();
  log.info(std::string("CompetitionModeManager: Ban check result - userExists: ") + trueFalse(userExists) +
           ", isBanned: " + trueFalse(isBanned));
  if (!userExists) {
    log.info("CompetitionModeManager: User does not exist");
    // Unreachable, or the stored player is gone from the server: say so instead of a blank tile.
    ShowOffline(true);
    return;
  }
  // A ban outranks the failed board: a banned player falls through to the lines below, which hide
  // both tiles.
  if (boardFailed_ && !isBanned) {
    // The leaderboard asked for beside this check did not load: the offline tile stays.
    log.info("CompetitionModeManager: Leaderboard did not load - keeping the offline tile");
    return;
  }
  ShowOffline(false);
  log.info(std::string("CompetitionModeManager: Setting panel active = ") + trueFalse(!isBanned));
  parts_.competitionModePanel.setActive(!isBanned);
  if (isBanned) return;
  auto& prefs = app().prefs();
  if (prefs.getInt(prefkeys::kOpenLeaderBoardFlag, 0) == 1) {
    // Cleared before entering, because EnterCompetitionMode() starts another ban check that ends
    // up here again; a flag still at 1 would repeat this without end.
    prefs.setInt(prefkeys::kOpenLeaderBoardFlag, 0);
    EnterCompetitionMode();
  }
}

// Entering and registration.

void CompetitionModeManager::EnterCompetitionMode() {
  auto& prefs = app().prefs();
  if (!prefs.has(prefkeys::kUserId)) {
    // A line left from an earlier try goes, unless a registration is still under way.
    if (!(registration_ && app().tasks().running(registration_))) ShowNameStatus(nullptr);
    parts_.NameInputPanel.setActive(true);
    return;
  }
  const std::string userId = prefs.getText(prefkeys::kUserId, "");
  // Neither request waits for the other. If the board fails first, boardFailed_ keeps the offline
  // tile through a good ban result; if it fails last, BoardFailed() switches to that tile itself.
  IsUserBanned(userId);
  startTask(LoadLeaderBoard(userId));
}

void CompetitionModeManager::CreateNewAccount() {
  const std::string name = parts_.nameInput.text();
  if (UserNamePanelController::IsBlank(name)) return;
  // One registration at a time, even if the button is pressed from code while one runs.
  if (registration_ && app().tasks().running(registration_)) return;
  registration_ = startTask(GenerateUserIdAndAddUser(name));
  // Only the failure paths enable the button again. After a success the stored identifier keeps
  // EnterCompetitionMode() from opening the name panel.
  parts_.continueNameButton.interactable = false;
  ShowNameStatus(kNameSending);
}

engine::Task CompetitionModeManager::GenerateUserIdAndAddUser(std::string userName) {
  std::string userId = GenerateRandomUserId(userIdLength);
  // Starts as Taken so that the loop runs at least once.
  Registration mark = Registration::Taken;
  int rounds = 0;
  while (mark == Registration::Taken) {
    // The counter is compared before it is raised, so 16 identifiers are sent and the seventeenth
    // pass gives up.
    if (rounds++ == kMaxRegistrationRounds) {
      app().log().error("CompetitionModeManager: Every identifier tried was taken - registration abandoned");
      parts_.continueNameButton.interactable = true;
      ShowNameStatus(kNameRefused);
      co_return;
    }
    // The callback writes into this coroutine's own frame, which stays alive during the wait.
    // CheckAndAddUser() calls it in each outcome, so `mark` is fresh after every round.
    co_await CheckAndAddUser(userId, userName, [&mark](Registration r) { mark = r; });
    if (mark == Registration::Taken) userId = GenerateRandomUserId(userIdLength);
  }
  // A failed exchange stores nothing: the panel stays open and the next press tries again.
  if (mark == Registration::Failed) co_return;

  auto& prefs = app().prefs();
  // Reached only after the server recorded the player. From now on the stored identifier selects
  // the ban check and leaderboard path instead of the name panel.
  prefs.setText(prefkeys::kUserId, userId);
  prefs.setText(prefkeys::kUserName, userName);
  startTask(LoadLeaderBoard(userId));
}

// Makes one registration attempt and reports its result through the callback. It handles the
// panel, button and status line itself, while storing the identifier and retrying a taken one are
// left to GenerateUserIdAndAddUser().
engine::Task CompetitionModeManager::CheckAndAddUser(std::string userId, std::string userName,
                                                     std::function<void(Registration)> callback) {
  engine::Log& log = app().log();
  const std::string body = competition::userRequestBody(userId, userName);
  log.info(body);
  auto req = client().postRegistration(body);
  co_await *req;

  switch (competition::outcomeOf(*req)) {
    case Outcome::ConnectionError:
      log.error("Error: " + req->error());
      callback(Registration::Failed);
      parts_.continueNameButton.interactable = true;
      ShowNameStatus(kNameOffline);
      break;
    case Outcome::ProtocolError:
      log.error(protocolErrorLine(*req));
      callback(Registration::Failed);
      parts_.continueNameButton.interactable = true;
      ShowNameStatus(kNameRefused);
      break;
    case Outcome::Success: {
      log.info("Response: " + clip(req->body()));
      const auto reply = competition::readUserExists(req->body());
      // Without a readable record it is unknown whether the identifier was taken, so the attempt
      // counts as failed.
      if (!reply) {
        log.error("CompetitionModeManager: Registration answer does not read as a record - nothing stored");
        callback(Registration::Failed);
        parts_.continueNameButton.interactable = true;
        ShowNameStatus(kNameRefused);
        break;
      }
      callback(reply->user_exists ? Registration::Taken : Registration::Recorded);
      // A taken identifier keeps the panel open while a fresh one is tried.
      if (!reply->user_exists) {
        ShowNameStatus(nullptr);
        parts_.NameInputPanel.setActive(false);
      }
      break;
    }
  }
  req.reset();
}

// Leaderboard.

void CompetitionModeManager::clearRows() {
  for (const auto& child : parts_.leaderboardContent.children()) {
    // This is a plain pointer, so it has to be dropped before the row it points to is destroyed.
    if (child.get() == elementToScrollTo_) elementToScrollTo_ = nullptr;
    // Hidden at once so the layout skips it; the object itself goes at the end of the frame.
    child->setActive(false);
    child->destroy();
  }
}

engine::GameObject* CompetitionModeManager::addRow(const std::shared_ptr<const engine::ObjectTemplate>& tmpl, int rank,
                                                   const std::string& name, int score) {
  if (!tmpl) return nullptr;
  engine::GameObject* row = engine::instantiate(app(), *tmpl, &parts_.leaderboardContent);
  if (!row) return nullptr;
  // Filled before it is activated, so the row does not appear with the template's contents.
  if (auto* ui = row->getComponentInChildren<LeaderboardEntryUI>()) ui->SetData(rank, name, score);
  row->setActive(true);
  return row;
}

void CompetitionModeManager::addSpacer() {
  if (!parts_.leaderboardEndSpacer) return;
  if (engine::GameObject* spacer = engine::instantiate(app(), *parts_.leaderboardEndSpacer, &parts_.leaderboardContent))
    spacer->setActive(true);
}

void CompetitionModeManager::layOutRows() {
  // A board that has just been shown has not started its layout yet: stack the rows now, so
  // that the first frame already draws them in place.
  if (auto* layout = parts_.leaderboardContent.getComponent<engine::VerticalLayout>()) layout->layoutNow();
}

engine::Task CompetitionModeManager::LoadLeaderBoard(std::string user_id) {
  engine::Log& log = app().log();
  // Numbered before the wait, so numbers follow the order of the requests and not that of the
  // replies.
  const unsigned load = ++lastLoad_;
  auto req = client().getTopScores(user_id);
  co_await *req;

  // If loads 1 and 2 overlap and reply 2 is shown first, shownLoad_ is 2 and reply 1 is dropped,
  // even when it is a failure. If reply 1 comes first, it is shown and later replaced.
  const bool stale = load < shownLoad_;  // a later load's list is already shown
  switch (competition::outcomeOf(*req)) {
    case Outcome::ConnectionError:
      log.error("Error: " + req->error());
      if (!stale) BoardFailed();
      co_return;
    case Outcome::ProtocolError:
      log.error(protocolErrorLine(*req));
      if (!stale) BoardFailed();
      co_return;
    case Outcome::Success: break;
  }
  if (stale) co_return;

  bool truncated = false;
  const auto rows = competition::readTopScores(req->body(), &truncated);
  if (!rows) {
    // Not a leaderboard: the rows stay as they were and the tile says the server is not answering.
    log.error("CompetitionModeManager: Top scores answer is not a JSON array - " + clip(req->body()));
    BoardFailed();
    co_return;
  }
  // Set only once the list has been read, so a bad answer neither clears the rows nor makes other
  // loads stale.
  shownLoad_ = load;
  boardFailed_ = false;
  clearRows();
  if (truncated)
    log.warning("CompetitionModeManager: Top scores hold more than " +
                std::to_string(competition::kMaxLeaderboardRows) + " rows - the rest are not shown");

  bool found = false;
  // Ranks are positions in the server's order; equal scores still get successive numbers.
  int rank = 1;
  for (const LeaderboardEntry& entry : *rows) {
    if (entry.UserId) {
      if (engine::GameObject* row = addRow(parts_.leaderboardCurrentEntryTemplate, rank, entry.Name, entry.Score)) {
        elementToScrollTo_ = row;
      }
      // Set even if the row could not be built, so the player's score is not requested separately.
      found = true;
    } else {
      addRow(parts_.leaderboardEntryTemplate, rank, entry.Name, entry.Score);
    }
    ++rank;
  }
  parts_.leaderboardEmpty.setActive(rows->empty());
  parts_.leaderboard.setActive(true);

  if (found) {
    startTask(DelayedScroll());
    // In the other branch the spacer waits for GetUserScoreAndCreateAfterTopScore(), since the
    // player's own row has to come before it.
    addSpacer();
  } else {
    log.info("User is not in top");
    startTask(GetUserScoreAndCreateAfterTopScore(user_id, load));
  }
  layOutRows();
  req.reset();
}

engine::Task CompetitionModeManager::GetUserScoreAndCreateAfterTopScore(std::string userId, unsigned load) {
  engine::Log& log = app().log();
  auto req = client().getUserScore(userId);
  co_await *req;

  // On a failure the top scores stay as shown, without a row for the player.
  if (competition::outcomeOf(*req) != Outcome::Success) {
    log.error("Error: " + competition::failureText(*req));
    co_return;
  }
  const auto score = competition::readUserScore(req->body());
  if (!score) {
    log.error("CompetitionModeManager: Player score answer is not a JSON object - " + clip(req->body()));
    co_return;
  }
  req.reset();
  // A score of -1 adds no row. The load number is compared after the wait, because a newer list
  // may have replaced the one this row was meant for.
  if (*score == -1 || load != shownLoad_) co_return;

  log.info("User score: " + std::to_string(*score));
  const std::string name = app().prefs().getText(prefkeys::kUserName, "");
  // The rank is passed as -1, as this answer gives a score but no position.
  if (engine::GameObject* row = addRow(parts_.leaderboardCurrentEntryTemplate, -1, name, *score))
    elementToScrollTo_ = row;
  // The top list may have been empty, in which case the invitation is still showing above this new
  // row.
  parts_.leaderboardEmpty.setActive(false);
  addSpacer();
  layOutRows();
  startTask(DelayedScroll());
}

engine::Task CompetitionModeManager::DelayedScroll() {
  // A tiny game-time wait: at the menu's normal time scale it ends on the next frame, once the
  // layout has stacked the new rows.
  co_await engine::seconds(1e-10f);
  ScrollToElement();
}

void CompetitionModeManager::ScrollToElement() {
  // The list may have been cleared or replaced during the wait before this call.
  if (!elementToScrollTo_ || elementToScrollTo_->destroyRequested()) return;
  // Brings the row positions up to date before the focus is worked out from them.
  if (auto* layout = parts_.leaderboardContent.getComponent<engine::VerticalLayout>()) layout->layoutNow();
  engine::UiScrollView& view = parts_.scrollView;
  view.startTask(ScrollViewFocusFunctions::FocusOnItemCoroutine(view, *elementToScrollTo_, 1.f));
}
