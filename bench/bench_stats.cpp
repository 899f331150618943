// The stats screen's figures for a cat with 10,000 stored rounds: the three SQL aggregates the
// screen runs when it opens (never per frame).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <filesystem>

#include "engine/Log.h"
#include "engine/Prefs.h"
#include "core/CatRecords.h"

static void BM_StatsOf10000Rounds(benchmark::State& state) {
  const std::string dir = std::filesystem::temp_directory_path() / "pounceo-bench-stats";
  // Removes what an interrupted earlier run may have left, so the row counts start from nothing.
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  engine::Log log;
  log.setEcho(false);
  engine::PrefsStore prefs(log);
  prefs.open(dir + "/prefs.sqlite");
  CatRecords records(prefs, log);
  records.addRound({0, "cheese", 0, 0, 0, 0});  // lays the tables down
  constexpr int64_t kNow = 1798124400;
  sqlite3* db = prefs.database();
  // One transaction around all 20,000 inserts avoids a commit per row, which would make the setup
  // far slower.
  sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO rounds (cat, game, start, length_ms, catches, longest_gap_ms) VALUES (?1, ?2, ?3, 120000, ?4, 9000)",
                     -1, &st, nullptr);
  const char* games[] = {"cheese", "laser", "fish", "butterfly", "ladybug", "feather"};
  for (int i = 0; i < 20000; ++i) {  // two cats, 10,000 rounds each, over 60 days
    // Odd rows belong to cat 1, the one measured. Odd i also gives only odd i % 6, so its games
    // are laser, butterfly and feather.
    sqlite3_bind_int(st, 1, i % 2);
    sqlite3_bind_text(st, 2, games[i % 6], -1, SQLITE_STATIC);
    // Starts step back 523 seconds per row and wrap at 5,184,000 seconds (60 days): row 1 is 523
    // seconds before kNow, and row 9,913 wraps round to 499.
    sqlite3_bind_int64(st, 3, kNow - (i * 523) % (60 * 86400));
    sqlite3_bind_int(st, 4, (i * 7) % 23);
    sqlite3_step(st);
    // The statement must be reset before its parameters can be bound again for the next row.
    sqlite3_reset(st);
  }
  sqlite3_finalize(st);
  sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  int64_t total = 0;
  for (auto _ : state) {
    CatStats s = records.stats(1, kNow, 3 * 3600);
    total += s.totalCatches;
    benchmark::DoNotOptimize(s);
  }
  // Read outside the timed loop, so the reported row count adds nothing to the measurement.
  state.counters["rounds"] = records.stats(1, kNow, 0).rounds;
  benchmark::DoNotOptimize(total);
  // The database is closed before its folder is deleted.
  prefs.close();
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_StatsOf10000Rounds)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
