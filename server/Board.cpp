/*
 * Keeps the leaderboard in two linked structures: players_ holds each player's entry, and listed_
 * groups the listed ones by score, with slots sorted by achieved. Updates go through apply, which
 * takes the old slot out and puts the new one in. A first fill goes through bulkAdd and must end
 * with finishBulk, since the binary searches rely on sorted slots. Slots point at the keys inside
 * players_, which stay in place when that map rehashes.
 */
#include "server/Board.h"

#include <algorithm>

namespace server {

void Board::insertListed(const std::string* id, int score, long long achieved) {
  auto& slots = listed_[score];
  // A new best is reached after every other, so this is nearly always an append.
  auto at = std::upper_bound(slots.begin(), slots.end(), Slot{achieved, nullptr},
                             [](const Slot& a, const Slot& b) { return a.first < b.first; });
  slots.insert(at, Slot{achieved, id});
}

void Board::eraseListed(int score, long long achieved) {
  auto it = listed_.find(score);
  if (it == listed_.end()) return;
  auto& slots = it->second;
  auto at = std::lower_bound(slots.begin(), slots.end(), Slot{achieved, nullptr},
                             [](const Slot& a, const Slot& b) { return a.first < b.first; });
  if (at != slots.end() && at->first == achieved) slots.erase(at);
  // An emptied score is dropped, so listed_ keeps no score without players.
  if (slots.empty()) listed_.erase(it);
}

void Board::apply(const std::string& userId, const BoardEntry& entry) {
  auto [it, added] = players_.try_emplace(userId, entry);
  BoardEntry& held = it->second;
  if (!added) {
    if (entry.version < held.version) return;
    // The slot is looked up by the held score and achieved, so it must go before they are
    // overwritten.
    if (held.listed) eraseListed(held.score, held.achieved);
    held = entry;
  }
  if (held.listed) insertListed(&it->first, held.score, held.achieved);
}

void Board::bulkAdd(const std::string& userId, const BoardEntry& entry) {
  auto [it, added] = players_.try_emplace(userId, entry);
  if (added && entry.listed) listed_[entry.score].push_back(Slot{entry.achieved, &it->first});
}

void Board::finishBulk() {
  for (auto& [score, slots] : listed_) {
    std::sort(slots.begin(), slots.end(), [](const Slot& a, const Slot& b) { return a.first < b.first; });
  }
}

void Board::clear() {
  // Slots point into players_, so they go first.
  listed_.clear();
  players_.clear();
}

const BoardEntry* Board::find(const std::string& userId) const {
  auto it = players_.find(userId);
  return it == players_.end() ? nullptr : &it->second;
}

// With 90 reached at 1 and 4, and 80 at 2, 5 and 7, ahead(80, 5) counts 2 plus 1 and gives 3,
// which is rank 4.
long long Board::ahead(int score, long long achieved) const {
  long long n = 0;
  for (const auto& [s, slots] : listed_) {
    if (s > score) {
      n += static_cast<long long>(slots.size());
      continue;
    }
    if (s == score) {
      n += std::lower_bound(slots.begin(), slots.end(), Slot{achieved, nullptr},
                            [](const Slot& a, const Slot& b) { return a.first < b.first; }) -
           slots.begin();
    }
    // Scores run downwards, so the first one at or below `score` ends the walk.
    break;
  }
  return n;
}

std::vector<std::pair<std::string, int>> Board::top(size_t limit) const {
  std::vector<std::pair<std::string, int>> rows;
  for (const auto& [score, slots] : listed_) {
    for (const Slot& slot : slots) {
      if (rows.size() == limit) return rows;
      rows.emplace_back(*slot.second, score);
    }
  }
  return rows;
}

}  // namespace server
