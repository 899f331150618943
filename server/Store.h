#pragma once
// The competition server's records: players, bans, best scores and the control document, in
// one SQLite file (the default) or in PostgreSQL (PgStore.h). Every statement is prepared with
// bound parameters. A Store may be shared by request threads; other processes (the admin
// commands, further servers) open their own Store on the same database.
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

struct sqlite3;

namespace server {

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

// A player's place on the board.
struct Standing {
  int score = 0;
  std::optional<long long> rank;  // 1 for the best; none while the player is banned
};

class Store {
 public:
  // Opens a PostgreSQL address ("postgresql://...") or an SQLite file (created if missing),
  // making the tables when missing. `connections` bounds a PostgreSQL store's connections;
  // `boardRefreshMs` above 0 has a PostgreSQL store serve top scores and ranks from a board in
  // memory reread that often (PgStore.h). Nothing on failure, with error set.
  static std::unique_ptr<Store> open(const std::string& database, std::string& error, unsigned connections = 1,
                                     unsigned boardRefreshMs = 0);
  virtual ~Store() = default;

  // Records a new player. False when the identifier is already taken (nothing changes).
  virtual bool addPlayer(const std::string& userId, const std::string& name) = 0;
  virtual bool playerExists(const std::string& userId) = 0;
  virtual bool isBanned(const std::string& userId) = 0;
  // A ban may name an identifier that is not registered yet; it applies once it is.
  virtual void ban(const std::string& userId) = 0;
  // False when there was no ban to lift.
  virtual bool unban(const std::string& userId) = 0;

  // Keeps the better of the stored and the submitted score; an equal score keeps the
  // earlier one, so ties rank by who reached the score first.
  virtual SubmitResult submitScore(const std::string& userId, int score) = 0;
  // The best score and its rank among players who are not banned; nothing without a score.
  virtual std::optional<Standing> standing(const std::string& userId) = 0;
  // Best scores of players who are not banned: highest first, ties by earliest.
  virtual std::vector<ScoreRow> topScores(int limit) = 0;

  // The control file's JSON text; an "on" document when none was ever stored.
  virtual std::string controlDocument() = 0;
  virtual void setControlDocument(const std::string& jsonText) = 0;
  // Sets "isCompetitionAvaliable" in the stored document, keeping its other members.
  virtual void setCompetitionAvailable(bool on) = 0;
};

// The control file of a store that never had one set: the competition is on.
std::string defaultControlDocument();

// The SQLite store: one connection, guarded by a mutex.
class SqliteStore : public Store {
 public:
  static std::unique_ptr<Store> open(const std::string& path, std::string& error);
  ~SqliteStore() override;

  bool addPlayer(const std::string& userId, const std::string& name) override;
  bool playerExists(const std::string& userId) override;
  bool isBanned(const std::string& userId) override;
  void ban(const std::string& userId) override;
  bool unban(const std::string& userId) override;
  SubmitResult submitScore(const std::string& userId, int score) override;
  std::optional<Standing> standing(const std::string& userId) override;
  std::vector<ScoreRow> topScores(int limit) override;
  std::string controlDocument() override;
  void setControlDocument(const std::string& jsonText) override;
  void setCompetitionAvailable(bool on) override;

 private:
  explicit SqliteStore(sqlite3* db) : db_(db) {}
  void exec(const char* sql);
  void migrate();
  std::optional<std::string> setting(const std::string& key);
  void setSetting(const std::string& key, const std::string& value);
  // Moves a listed player in or out of the per-score and per-block counts.
  void count(int score, long long achieved, int delta);

  std::mutex mutex_;
  sqlite3* db_;
};

}  // namespace server
