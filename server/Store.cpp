/*
 * Stores players, bans, scores and settings through one SQLite connection, or hands the database
 * address to PgStore when it names a PostgreSQL server. Methods that touch the data take mutex_
 * first, because transactions and sqlite3_changes belong to the connection, not to a thread;
 * count, setting and setSetting rely on their caller holding it. SqliteStore::open creates the
 * tables, migrates older files and only then adds the indexes. From then on scores.listed,
 * score_counts and tie_counts must change in one transaction, which ban, unban and submitScore do
 * through count, since standing computes ranks from those totals. SQLite failures surface as
 * StoreError after a rollback.
 */
#include "server/Store.h"

#include <sqlite3.h>

#include <chrono>
#include <ctime>

#include <nlohmann/json.hpp>

#include "engine/BoundedJson.h"
#include "server/PgStore.h"
#include "server/Protocol.h"

namespace server {

namespace {

constexpr const char* kControlKey = "control";
// How long a statement waits for a lock held by another connection, such as an admin command,
// before it fails.
constexpr int kBusyTimeoutMs = 5000;

// gmtime_r fills the caller's own struct, so concurrent calls do not share gmtime's static buffer.
std::string nowUtc() {
  std::time_t t = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

// One prepared statement, finalized when it goes out of scope.
class Statement {
 public:
  // When this throws, the destructor does not run, but a failed prepare leaves stmt_ null, so
  // nothing leaks.
  Statement(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) {
      throw StoreError(std::string("prepare failed: ") + sqlite3_errmsg(db));
    }
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // SQLITE_TRANSIENT makes SQLite copy the text. submitScore depends on this: it binds the
  // temporary from nowUtc() in one statement and steps in the next, when the temporary is gone.
  Statement& bind(int index, const std::string& text) {
    check(sqlite3_bind_text(stmt_, index, text.data(), static_cast<int>(text.size()),
                            SQLITE_TRANSIENT));
    return *this;
  }
  Statement& bind(int index, int value) {
    check(sqlite3_bind_int(stmt_, index, value));
    return *this;
  }
  // Needed for achieved, which is a long long; passing it to bind would narrow it to int.
  Statement& bind64(int index, long long value) {
    check(sqlite3_bind_int64(stmt_, index, value));
    return *this;
  }
  // True while a row is available.
  bool step() {
    int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    throw StoreError(std::string("query failed: ") + sqlite3_errmsg(db_));
  }
  std::string text(int column) const {
    // The text must be fetched before its length, because this call may convert the value and so
    // change the byte count. SQL NULL comes back as an empty string; use null() to tell the two
    // apart.
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    int n = sqlite3_column_bytes(stmt_, column);
    return p ? std::string(p, static_cast<size_t>(n)) : std::string();
  }
  int integer(int column) const { return sqlite3_column_int(stmt_, column); }
  long long integer64(int column) const { return sqlite3_column_int64(stmt_, column); }
  bool null(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }

 private:
  void check(int rc) {
    if (rc != SQLITE_OK) throw StoreError(std::string("bind failed: ") + sqlite3_errmsg(db_));
  }
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace

// Only PostgreSQL uses connections and boardRefreshMs; SQLite works with a single connection and
// reads ranks from its own tables.
std::unique_ptr<Store> Store::open(const std::string& database, std::string& error, unsigned connections,
                                   unsigned boardRefreshMs) {
  if (isPostgresAddress(database)) return PgStore::open(database, connections, error, boardRefreshMs);
  return SqliteStore::open(database, error);
}

std::unique_ptr<Store> SqliteStore::open(const std::string& path, std::string& error) {
  sqlite3* db = nullptr;
  int rc = sqlite3_open_v2(path.c_str(), &db,
                           SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                           nullptr);
  // SQLite usually returns a handle even when opening fails. It carries the error text and still
  // has to be closed; closing null does nothing.
  if (rc != SQLITE_OK) {
    error = "cannot open data file " + path + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
    sqlite3_close(db);
    return nullptr;
  }
  sqlite3_busy_timeout(db, kBusyTimeoutMs);
  // From here the store owns db, so every later failure closes it through the destructor.
  std::unique_ptr<SqliteStore> store(new SqliteStore(db));
  try {
    // WAL lets the admin commands write while the server reads; a file system without
    // shared memory keeps the default journal, which still works.
    sqlite3_exec(db, "PRAGMA journal_mode=WAL", nullptr, nullptr, nullptr);
    // IF NOT EXISTS leaves an existing scores table as it is, even without the listed column,
    // which is why migrate follows.
    store->exec(
        "CREATE TABLE IF NOT EXISTS players ("
        " user_id TEXT PRIMARY KEY, name TEXT NOT NULL, created_at TEXT NOT NULL);"
        "CREATE TABLE IF NOT EXISTS bans ("
        " user_id TEXT PRIMARY KEY, banned_at TEXT NOT NULL);"
        // "listed" is 0 while the player is banned.
        "CREATE TABLE IF NOT EXISTS scores ("
        " user_id TEXT PRIMARY KEY, score INTEGER NOT NULL,"
        " achieved INTEGER NOT NULL, achieved_at TEXT NOT NULL, listed INTEGER NOT NULL DEFAULT 1);"
        // How many listed players hold each score: a rank is a sum over the few higher scores
        // rather than a count over every player above.
        "CREATE TABLE IF NOT EXISTS score_counts (score INTEGER PRIMARY KEY, players INTEGER NOT NULL);"
        // The same per block of the order in which scores were reached, so that the ties
        // before a player are a sum over blocks plus a count within one block.
        "CREATE TABLE IF NOT EXISTS tie_counts ("
        " score INTEGER NOT NULL, block INTEGER NOT NULL, players INTEGER NOT NULL, PRIMARY KEY (score, block));"
        "CREATE TABLE IF NOT EXISTS settings (key TEXT PRIMARY KEY, value TEXT NOT NULL);");
    // Has to come after the tables, since it reads bans and fills both count tables, and before
    // scores_board, whose WHERE clause needs listed.
    store->migrate();
    store->exec(
        // The board's order; the top rows and the ties before a player are read from it.
        "CREATE INDEX IF NOT EXISTS scores_board ON scores (score DESC, achieved) WHERE listed = 1;"
        "CREATE INDEX IF NOT EXISTS scores_achieved ON scores (achieved);");
  } catch (const StoreError& e) {
    error = "cannot use data file " + path + ": " + e.what();
    return nullptr;
  }
  return store;
}

// Files written before scores had "listed" and counts: the column, its values and the counts
// are filled in once.
void SqliteStore::migrate() {
  {
    // The block finalizes this statement before the transaction begins. A new file reports version
    // 0 and also goes through the steps below, which do nothing much on empty tables.
    Statement version(db_, "PRAGMA user_version");
    if (version.step() && version.integer(0) >= 2) return;
  }
  exec("BEGIN IMMEDIATE");
  try {
    bool hasListed = false;
    {
      Statement columns(db_, "PRAGMA table_info(scores)");
      while (columns.step()) hasListed = hasListed || columns.text(1) == "listed";
    }
    // SQLite accepts a new NOT NULL column only with a non-null default.
    if (!hasListed) exec("ALTER TABLE scores ADD COLUMN listed INTEGER NOT NULL DEFAULT 1");
    // The counts are emptied and rebuilt from scores, so running this twice gives the same result.
    // The version is set inside the transaction: if any step fails, exec stops before COMMIT, the
    // rollback restores the old version, and the next open tries again.
    exec("DROP INDEX IF EXISTS scores_rank;"
         "UPDATE scores SET listed = (user_id NOT IN (SELECT user_id FROM bans));"
         "DELETE FROM score_counts;"
         "INSERT INTO score_counts (score, players) SELECT score, count(*) FROM scores WHERE listed = 1 GROUP BY score;"
         "DELETE FROM tie_counts;"
         "INSERT INTO tie_counts (score, block, players) SELECT score, achieved / 4096, count(*) FROM scores"
         " WHERE listed = 1 GROUP BY score, achieved / 4096;"
         "PRAGMA user_version = 2;"
         "COMMIT");
  } catch (...) {
    // Called directly rather than through exec, so that a failing rollback cannot throw and
    // replace the original error.
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

SqliteStore::~SqliteStore() { sqlite3_close(db_); }

// Runs several statements separated by semicolons and stops at the first that fails. The message
// is allocated by SQLite, so it is copied before being freed.
void SqliteStore::exec(const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    std::string text = message ? message : sqlite3_errmsg(db_);
    sqlite3_free(message);
    throw StoreError(text);
  }
}

// An identifier already present makes the insert a no-op with zero changed rows, so false means
// taken and the stored name stays.
bool SqliteStore::addPlayer(const std::string& userId, const std::string& name) {
  std::lock_guard lock(mutex_);
  Statement st(db_, "INSERT OR IGNORE INTO players (user_id, name, created_at) VALUES (?1, ?2, ?3)");
  st.bind(1, userId).bind(2, name).bind(3, nowUtc()).step();
  return sqlite3_changes(db_) == 1;
}

bool SqliteStore::playerExists(const std::string& userId) {
  std::lock_guard lock(mutex_);
  Statement st(db_, "SELECT 1 FROM players WHERE user_id = ?1");
  return st.bind(1, userId).step();
}

bool SqliteStore::isBanned(const std::string& userId) {
  std::lock_guard lock(mutex_);
  Statement st(db_, "SELECT 1 FROM bans WHERE user_id = ?1");
  return st.bind(1, userId).step();
}

// Adds delta to the totals for one score and for its block of 4096 achieved values. Call it inside
// the transaction that changes the matching scores row, with that row's own achieved value. For
// score 50 and achieved 9000 the block is 9000 / 4096 = 2. Totals that drop to 0 stay as rows and
// add nothing to the sums.
void SqliteStore::count(int score, long long achieved, int delta) {
  Statement st(db_,
               "INSERT INTO score_counts (score, players) VALUES (?1, ?2)"
               " ON CONFLICT (score) DO UPDATE SET players = players + excluded.players");
  st.bind(1, score).bind(2, delta).step();
  Statement ties(db_,
                 "INSERT INTO tie_counts (score, block, players) VALUES (?1, ?2 / 4096, ?3)"
                 " ON CONFLICT (score, block) DO UPDATE SET players = players + excluded.players");
  ties.bind(1, score).bind64(2, achieved).bind(3, delta).step();
}

void SqliteStore::ban(const std::string& userId) {
  std::lock_guard lock(mutex_);
  exec("BEGIN IMMEDIATE");
  try {
    Statement add(db_, "INSERT OR IGNORE INTO bans (user_id, banned_at) VALUES (?1, ?2)");
    add.bind(1, userId).bind(2, nowUtc()).step();
    // Matching only listed = 1 means a second ban returns no row, so the player is not subtracted
    // from the counts twice.
    Statement hide(db_, "UPDATE scores SET listed = 0 WHERE user_id = ?1 AND listed = 1 RETURNING score, achieved");
    if (hide.bind(1, userId).step()) {
      int score = hide.integer(0);
      long long achieved = hide.integer64(1);
      // Runs the statement to its end; COMMIT fails while a writing statement is still in
      // progress.
      while (hide.step()) {
      }
      count(score, achieved, -1);
    }
    exec("COMMIT");
  } catch (...) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

// Returns false, leaving scores alone, when there was no ban to lift.
bool SqliteStore::unban(const std::string& userId) {
  std::lock_guard lock(mutex_);
  exec("BEGIN IMMEDIATE");
  bool lifted = false;
  try {
    Statement lift(db_, "DELETE FROM bans WHERE user_id = ?1");
    lift.bind(1, userId).step();
    lifted = sqlite3_changes(db_) > 0;
    if (lifted) {
      // The row keeps the achieved value it had before the ban, so the player returns to the same
      // place among ties.
      Statement show(db_, "UPDATE scores SET listed = 1 WHERE user_id = ?1 AND listed = 0 RETURNING score, achieved");
      if (show.bind(1, userId).step()) {
        int score = show.integer(0);
        long long achieved = show.integer64(1);
        while (show.step()) {
        }
        count(score, achieved, 1);
      }
    }
    exec("COMMIT");
  } catch (...) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  return lifted;
}

SubmitResult SqliteStore::submitScore(const std::string& userId, int score) {
  std::lock_guard lock(mutex_);
  SubmitResult result;
  // Takes the write lock before the first read, so no other connection can change the ban, the old
  // score or the highest achieved between the checks and the update.
  exec("BEGIN IMMEDIATE");
  try {
    {
      Statement st(db_,
                   "SELECT EXISTS (SELECT 1 FROM players WHERE user_id = ?1),"
                   " EXISTS (SELECT 1 FROM bans WHERE user_id = ?1)");
      st.bind(1, userId).step();
      if (!st.integer(0)) {
        result.outcome = SubmitOutcome::UnknownPlayer;
      } else if (st.integer(1)) {
        result.outcome = SubmitOutcome::Banned;
      } else {
        result.outcome = SubmitOutcome::Kept;
      }
    }
    // For an unknown or banned player nothing is written and result.best keeps its initial value.
    if (result.outcome == SubmitOutcome::Kept) {
      std::optional<int> old;
      long long oldAchieved = 0;
      bool listed = true;
      {
        Statement current(db_, "SELECT score, listed, achieved FROM scores WHERE user_id = ?1");
        if (current.bind(1, userId).step()) {
          old = current.integer(0);
          listed = current.integer(1) != 0;
          oldAchieved = current.integer64(2);
        }
      }
      // An equal score is not an improvement: resubmitting 50 over a best of 50 keeps the earlier
      // achieved and with it the place among ties. A first score is stored whatever its value.
      if (!old || score > *old) {
        // achieved is a running number, one above the highest in the table, hidden rows included.
        // It orders ties even when two scores arrive within the same second, which achieved_at
        // could not. The update leaves listed untouched.
        Statement up(db_,
                     "INSERT INTO scores (user_id, score, achieved, achieved_at)"
                     " VALUES (?1, ?2, (SELECT COALESCE(MAX(achieved), 0) + 1 FROM scores), ?3)"
                     " ON CONFLICT (user_id) DO UPDATE SET score = excluded.score,"
                     " achieved = excluded.achieved, achieved_at = excluded.achieved_at"
                     " RETURNING achieved");
        up.bind(1, userId).bind(2, score).bind(3, nowUtc());
        if (!up.step()) throw StoreError("score not stored");
        const long long achieved = up.integer64(0);
        while (up.step()) {
        }
        // Moves the player from the old totals to the new. Going from 50 reached at 4000 to 70
        // reached at 9000 takes one from score 50, block 0, and adds one to score 70, block 2.
        if (old && listed) count(*old, oldAchieved, -1);
        if (listed) count(score, achieved, 1);
        result.outcome = SubmitOutcome::Improved;
        result.best = score;
      } else {
        result.best = *old;
      }
    }
    exec("COMMIT");
  } catch (...) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  return result;
}

// The rank is 1 plus the players with higher scores plus the ties reached earlier. For achieved
// 10000 the block is 2, so blocks 0 and 1 are summed from tie_counts and only rows from 8192 to
// 9999 are counted singly. With 3 players above and 5 earlier ties the rank is 9. The CASE has no
// ELSE, so an unlisted player gets a score but no rank; no score at all gives nullopt.
std::optional<Standing> SqliteStore::standing(const std::string& userId) {
  std::lock_guard lock(mutex_);
  Statement st(db_,
               "SELECT s.score, CASE WHEN s.listed = 1 THEN 1"
               " + (SELECT COALESCE(SUM(c.players), 0) FROM score_counts c WHERE c.score > s.score)"
               " + (SELECT COALESCE(SUM(b.players), 0) FROM tie_counts b WHERE b.score = s.score AND b.block < s.achieved / 4096)"
               " + (SELECT COUNT(*) FROM scores t WHERE t.listed = 1 AND t.score = s.score"
               " AND t.achieved >= s.achieved / 4096 * 4096 AND t.achieved < s.achieved)"
               " END FROM scores s WHERE s.user_id = ?1");
  if (!st.bind(1, userId).step()) return std::nullopt;
  Standing standing;
  standing.score = st.integer(0);
  if (!st.null(1)) standing.rank = st.integer64(1);
  return standing;
}

// The filter and order match the scores_board index, so the rows can be read in order without
// sorting the whole table. Ties go to whoever reached the score first.
std::vector<ScoreRow> SqliteStore::topScores(int limit) {
  std::lock_guard lock(mutex_);
  Statement st(db_,
               "SELECT s.user_id, p.name, s.score FROM scores s"
               " JOIN players p ON p.user_id = s.user_id"
               " WHERE s.listed = 1 ORDER BY s.score DESC, s.achieved ASC LIMIT ?1");
  st.bind(1, limit);
  std::vector<ScoreRow> rows;
  while (st.step()) rows.push_back({st.text(0), st.text(1), st.integer(2)});
  return rows;
}

// Takes no lock, so that setCompetitionAvailable can read and write within one lock and
// transaction.
std::optional<std::string> SqliteStore::setting(const std::string& key) {
  Statement st(db_, "SELECT value FROM settings WHERE key = ?1");
  if (!st.bind(1, key).step()) return std::nullopt;
  return st.text(0);
}

void SqliteStore::setSetting(const std::string& key, const std::string& value) {
  Statement st(db_,
               "INSERT INTO settings (key, value) VALUES (?1, ?2)"
               " ON CONFLICT (key) DO UPDATE SET value = excluded.value");
  st.bind(1, key).bind(2, value).step();
}

// Until a document has been stored, clients get the default, which has the competition available.
std::string SqliteStore::controlDocument() {
  std::lock_guard lock(mutex_);
  return setting(kControlKey).value_or(defaultControlDocument());
}

// Stores the text as given, without parsing it.
void SqliteStore::setControlDocument(const std::string& jsonText) {
  std::lock_guard lock(mutex_);
  setSetting(kControlKey, jsonText);
}

// Changes one member and keeps the rest of the document. Reading and writing share a transaction,
// so an edit by another process cannot slip in between and be lost.
void SqliteStore::setCompetitionAvailable(bool on) {
  std::lock_guard lock(mutex_);
  exec("BEGIN IMMEDIATE");
  try {
    std::string error;
    auto doc = engine::parseBoundedJson(setting(kControlKey).value_or(defaultControlDocument()), &error);
    // Text that does not parse, or is not an object, is replaced by an object holding just this
    // one member.
    if (!doc || !doc->is_object()) doc = nlohmann::json::object();
    (*doc)[protocol::kCompetitionAvailable] = on;
    setSetting(kControlKey, engine::dumpJson(*doc));
    exec("COMMIT");
  } catch (...) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

// The doubled braces make an object with one member, not an array, because the inner pair starts
// with a string.
std::string defaultControlDocument() { return engine::dumpJson(nlohmann::json{{protocol::kCompetitionAvailable, true}}); }

}  // namespace server
