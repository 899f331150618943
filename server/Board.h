#pragma once
// The leaderboard held in memory: every scored player's best score, the order in which it was
// reached and whether the player is listed (not banned). Ranks and the top rows are read from
// it without the database. Not thread-safe; BoardCache (PgStore.cpp) guards it.
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

namespace server {

struct BoardEntry {
  int score = 0;
  long long achieved = 0;  // order in which the score was reached; lower is earlier
  bool listed = true;
  // The writer's transaction id: a player's later writes have larger ones, so an update older
  // than the held one (a refresh read before a write this server already applied) is ignored.
  std::uint64_t version = 0;
};

class Board {
 public:
  // Takes the player's row unless the held one is newer.
  void apply(const std::string& userId, const BoardEntry& entry);
  // Rows in any order, for a first fill of an empty board; one sort at the end.
  void bulkAdd(const std::string& userId, const BoardEntry& entry);
  void finishBulk();
  void clear();

  const BoardEntry* find(const std::string& userId) const;
  // Listed players ahead of a score reached at `achieved`: higher scores, then equal scores
  // reached earlier. A listed player's rank is this plus 1.
  long long ahead(int score, long long achieved) const;
  // The first `limit` listed players in board order: identifier and score.
  std::vector<std::pair<std::string, int>> top(size_t limit) const;
  size_t players() const { return players_.size(); }

 private:
  using Slot = std::pair<long long, const std::string*>;  // achieved, the player's identifier
  void insertListed(const std::string* id, int score, long long achieved);
  void eraseListed(int score, long long achieved);

  std::unordered_map<std::string, BoardEntry> players_;
  // Listed players per score, highest score first, each sorted by achieved.
  std::map<int, std::vector<Slot>, std::greater<int>> listed_;
};

}  // namespace server
