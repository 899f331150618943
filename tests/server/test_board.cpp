// The competition server's in-memory board against a plain recount of the same rows.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "server/Board.h"

using server::Board;
using server::BoardEntry;

namespace {

// Every listed player in board order, recounted from scratch.
std::vector<std::pair<std::string, int>> recount(const std::map<std::string, BoardEntry>& rows) {
  std::vector<std::tuple<int, long long, std::string>> order;
  for (const auto& [id, e] : rows) {
    if (e.listed) order.emplace_back(-e.score, e.achieved, id);
  }
  std::sort(order.begin(), order.end());
  std::vector<std::pair<std::string, int>> out;
  for (const auto& [negScore, achieved, id] : order) out.emplace_back(id, -negScore);
  return out;
}

void expectSame(const Board& board, const std::map<std::string, BoardEntry>& rows, const std::string& when) {
  auto order = recount(rows);
  ASSERT_EQ(board.top(order.size() + 5), order) << when;
  order.resize(std::min<size_t>(3, order.size()));
  ASSERT_EQ(board.top(3), order) << when;
  order = recount(rows);
  for (size_t i = 0; i < order.size(); ++i) {
    const BoardEntry& e = rows.at(order[i].first);
    ASSERT_EQ(board.ahead(e.score, e.achieved), static_cast<long long>(i)) << when << " " << order[i].first;
  }
}

}  // namespace

// Improvements, repeats, bans and lifts in random order over few scores (many ties), with some
// rows arriving late (an older version than the held one), checked after every change.
TEST(Board, RanksAndTopRowsMatchARecountThroughEveryChange) {
  std::mt19937 rng(7);
  Board board;
  std::map<std::string, BoardEntry> rows;
  long long order = 0;
  std::uint64_t version = 0;
  for (int step = 0; step < 3000; ++step) {
    std::string id = "p" + std::to_string(rng() % 40);
    BoardEntry e = rows.count(id) ? rows[id] : BoardEntry{-1, 0, true, 0};
    switch (rng() % 4) {
      case 0:
      case 1: {  // a submission that improves
        int score = static_cast<int>(rng() % 8);
        if (score <= e.score) continue;
        e.score = score;
        e.achieved = ++order;
        break;
      }
      case 2:  // a ban or its lift
        if (e.score < 0) continue;
        e.listed = !e.listed;
        break;
      case 3: {  // a stale copy of the held row arrives: ignored
        if (e.score < 0) continue;
        BoardEntry old = e;
        old.version = e.version - 1;
        old.score = e.score + 100;
        board.apply(id, old);
        expectSame(board, rows, "stale row at step " + std::to_string(step));
        continue;
      }
    }
    e.version = ++version;
    rows[id] = e;
    board.apply(id, e);
    expectSame(board, rows, "step " + std::to_string(step));
  }

  // A first fill in any order gives the same board.
  Board filled;
  std::vector<std::pair<std::string, BoardEntry>> shuffled(rows.begin(), rows.end());
  std::shuffle(shuffled.begin(), shuffled.end(), rng);
  for (const auto& [id, e] : shuffled) filled.bulkAdd(id, e);
  filled.finishBulk();
  expectSame(filled, rows, "bulk fill");
  EXPECT_EQ(filled.players(), rows.size());
}

TEST(Board, ScoresNotOnTheBoardRankAmongTheListed) {
  Board board;
  board.apply("a", {10, 5, true, 1});
  board.apply("b", {10, 9, true, 2});
  board.apply("c", {20, 7, false, 3});  // banned: counts for no one
  EXPECT_EQ(board.ahead(30, 1), 0);
  EXPECT_EQ(board.ahead(10, 1), 0);   // reached before both ties
  EXPECT_EQ(board.ahead(10, 6), 1);
  EXPECT_EQ(board.ahead(10, 99), 2);  // a score just reached comes after its ties
  EXPECT_EQ(board.ahead(5, 0), 2);
  EXPECT_EQ(board.find("c")->score, 20);
  EXPECT_EQ(board.find("z"), nullptr);
}
