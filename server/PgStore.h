#pragma once
// The competition's records in PostgreSQL, for several servers on one database: every server
// is stateless and the database holds players, bans, scores and the control document.
#include <memory>
#include <string>

#include "server/Store.h"

namespace server {

// True for "postgresql://..." and "postgres://..." addresses.
bool isPostgresAddress(const std::string& database);

class PgStore : public Store {
 public:
  // Connects, makes the schema when missing, and keeps up to `connections` connections for
  // concurrent requests. With `boardRefreshMs` above 0 the store keeps the board in memory,
  // reread that often, and answers top scores and ranks from it. Nothing on failure, with
  // error set.
  static std::unique_ptr<Store> open(const std::string& address, unsigned connections, std::string& error,
                                     unsigned boardRefreshMs = 0);
  ~PgStore() override;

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

  class Pool;
  class BoardCache;
  class OwnRows;

 private:
  PgStore(std::unique_ptr<Pool> pool, std::unique_ptr<BoardCache> board);
  std::unique_ptr<Pool> pool_;
  std::unique_ptr<BoardCache> board_;  // none: every read goes to the database
  std::unique_ptr<OwnRows> ownRows_;
};

}  // namespace server
