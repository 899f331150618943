#pragma once
// The competition server's records in one SQLite file: players, bans, best scores and the
// control document. Every statement is prepared with bound parameters. One connection per
// Store, guarded by a mutex, so request threads may share it; other processes (the admin
// commands) open their own Store on the same file.
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct sqlite3;

namespace devserver {

// A failed database operation (disk full, locked past the timeout, corrupt file).
class StoreError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

struct ScoreRow {
  std::string userId;
  std::string name;
  int score = 0;
};

enum class SubmitOutcome { UnknownPlayer, Banned, Improved, Kept };

struct SubmitResult {
  SubmitOutcome outcome = SubmitOutcome::UnknownPlayer;
  int best = -1;  // the stored best score after the submission; -1 when none
};

class Store {
 public:
  // Opens or creates the data file and its tables. Nothing on failure, with error set.
  static std::unique_ptr<Store> open(const std::string& path, std::string& error);
  ~Store();
  Store(const Store&) = delete;
  Store& operator=(const Store&) = delete;

  // Records a new player. False when the identifier is already taken (nothing changes).
  bool addPlayer(const std::string& userId, const std::string& name);
  bool playerExists(const std::string& userId);
  bool isBanned(const std::string& userId);
  // A ban may name an identifier that is not registered yet; it applies once it is.
  void ban(const std::string& userId);
  // False when there was no ban to lift.
  bool unban(const std::string& userId);

  // Keeps the better of the stored and the submitted score; an equal score keeps the
  // earlier one, so ties rank by who reached the score first.
  SubmitResult submitScore(const std::string& userId, int score);
  std::optional<int> bestScore(const std::string& userId);
  // Best scores of players who are not banned: highest first, ties by earliest.
  std::vector<ScoreRow> topScores(int limit);

  // The control file's JSON text; an "on" document when none was ever stored.
  std::string controlDocument();
  void setControlDocument(const std::string& jsonText);
  // Sets "isCompetitionAvaliable" in the stored document, keeping its other members.
  void setCompetitionAvailable(bool on);

 private:
  explicit Store(sqlite3* db) : db_(db) {}
  void exec(const char* sql);
  std::optional<std::string> setting(const std::string& key);
  void setSetting(const std::string& key, const std::string& value);

  std::mutex mutex_;
  sqlite3* db_;
};

}  // namespace devserver
