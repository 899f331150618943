#include "server/PgStore.h"

#include <libpq-fe.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <exception>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <unordered_map>
#include <vector>

#include <nlohmann/json.hpp>

#include "server/Board.h"
#include "engine/BoundedJson.h"
#include "server/Protocol.h"

namespace server {

namespace {

constexpr const char* kControlKey = "control";

// The schema, made once by whichever server or command comes first; the advisory lock keeps
// several processes starting at once from racing on it.
constexpr const char* kSchema = R"SQL(
SELECT pg_advisory_xact_lock(7242023);
CREATE TABLE IF NOT EXISTS players (
  user_id text PRIMARY KEY, name text NOT NULL, created_at timestamptz NOT NULL DEFAULT now());
CREATE TABLE IF NOT EXISTS bans (
  user_id text PRIMARY KEY, banned_at timestamptz NOT NULL DEFAULT now());
CREATE SEQUENCE IF NOT EXISTS score_order;
-- One row per player with a score; "listed" is false while the player is banned.
CREATE TABLE IF NOT EXISTS scores (
  user_id text PRIMARY KEY, score integer NOT NULL, achieved bigint NOT NULL,
  achieved_at timestamptz NOT NULL DEFAULT now(), listed boolean NOT NULL DEFAULT true);
-- The board's order; the top rows and the ties before a player are read from it.
CREATE INDEX IF NOT EXISTS scores_board ON scores (score DESC, achieved) WHERE listed;
-- How many listed players hold each score: a rank is a sum over the few higher scores
-- rather than a count over every player above.
CREATE TABLE IF NOT EXISTS score_counts (score integer PRIMARY KEY, players bigint NOT NULL);
-- The same per block of the order in which scores were reached, so that the ties before a
-- player are a sum over blocks plus a count within one block.
CREATE TABLE IF NOT EXISTS tie_counts (
  score integer NOT NULL, block bigint NOT NULL, players bigint NOT NULL, PRIMARY KEY (score, block));
CREATE TABLE IF NOT EXISTS settings (key text PRIMARY KEY, value text NOT NULL);
-- The transaction that last wrote a score row: servers holding the board in memory read only
-- the rows written since their last read (see BoardCache).
DO $$ BEGIN
  IF NOT EXISTS (SELECT 1 FROM information_schema.columns
                 WHERE table_schema = current_schema() AND table_name = 'scores' AND column_name = 'written') THEN
    ALTER TABLE scores ADD COLUMN written xid8 NOT NULL DEFAULT pg_current_xact_id();
  END IF;
END $$;
CREATE INDEX IF NOT EXISTS scores_written ON scores (written);

-- Counter rows change in ascending score order in every function (a score's total before its
-- blocks), so that concurrent submissions never wait on each other in a cycle.
DROP FUNCTION IF EXISTS pounceo_count(integer, integer);
CREATE OR REPLACE FUNCTION pounceo_count(p_score integer, p_achieved bigint, p_delta integer) RETURNS void
LANGUAGE sql AS $$
  INSERT INTO score_counts (score, players) VALUES (p_score, p_delta)
  ON CONFLICT (score) DO UPDATE SET players = score_counts.players + p_delta;
  INSERT INTO tie_counts (score, block, players) VALUES (p_score, p_achieved / 4096, p_delta)
  ON CONFLICT (score, block) DO UPDATE SET players = tie_counts.players + p_delta;
$$;

-- Outcome 0: unknown player, 1: banned, 2: improved, 3: kept; on an improvement also the order
-- reached and the writing transaction. Operations on one player are serialised by a lock on the
-- identifier, so a ban and a first score cannot cross, and the player's later writes carry
-- later transaction ids (each takes its id after the lock).
DROP FUNCTION IF EXISTS pounceo_submit(text, integer);
CREATE OR REPLACE FUNCTION pounceo_submit(p_user text, p_score integer, OUT outcome integer, OUT best integer,
  OUT reached bigint, OUT version xid8)
LANGUAGE plpgsql AS $$
DECLARE
  old_score integer;
  old_achieved bigint;
  new_achieved bigint;
  was_listed boolean;
BEGIN
  best := -1;
  PERFORM pg_advisory_xact_lock(hashtext(p_user));
  PERFORM 1 FROM players WHERE user_id = p_user;
  IF NOT FOUND THEN outcome := 0; RETURN; END IF;
  PERFORM 1 FROM bans WHERE user_id = p_user;
  IF FOUND THEN outcome := 1; RETURN; END IF;
  SELECT score, listed, achieved INTO old_score, was_listed, old_achieved FROM scores WHERE user_id = p_user;
  IF NOT FOUND THEN
    new_achieved := nextval('score_order');
    INSERT INTO scores (user_id, score, achieved) VALUES (p_user, p_score, new_achieved);
    PERFORM pounceo_count(p_score, new_achieved, 1);
    outcome := 2; best := p_score; reached := new_achieved; version := pg_current_xact_id(); RETURN;
  END IF;
  IF p_score > old_score THEN
    new_achieved := nextval('score_order');
    UPDATE scores SET score = p_score, achieved = new_achieved, achieved_at = now(), written = pg_current_xact_id()
      WHERE user_id = p_user;
    IF was_listed THEN
      PERFORM pounceo_count(old_score, old_achieved, -1);
      PERFORM pounceo_count(p_score, new_achieved, 1);
    END IF;
    outcome := 2; best := p_score; reached := new_achieved; version := pg_current_xact_id();
  ELSE
    outcome := 3; best := old_score;
  END IF;
END
$$;

CREATE OR REPLACE FUNCTION pounceo_ban(p_user text) RETURNS void
LANGUAGE plpgsql AS $$
DECLARE
  s integer;
  a bigint;
BEGIN
  PERFORM pg_advisory_xact_lock(hashtext(p_user));
  INSERT INTO bans (user_id) VALUES (p_user) ON CONFLICT DO NOTHING;
  UPDATE scores SET listed = false, written = pg_current_xact_id() WHERE user_id = p_user AND listed
    RETURNING score, achieved INTO s, a;
  IF FOUND THEN PERFORM pounceo_count(s, a, -1); END IF;
  PERFORM pg_notify('pounceo_board', '');  -- servers reread the board at once
END
$$;

CREATE OR REPLACE FUNCTION pounceo_unban(p_user text) RETURNS boolean
LANGUAGE plpgsql AS $$
DECLARE
  s integer;
  a bigint;
BEGIN
  PERFORM pg_advisory_xact_lock(hashtext(p_user));
  DELETE FROM bans WHERE user_id = p_user;
  IF NOT FOUND THEN RETURN false; END IF;
  UPDATE scores SET listed = true, written = pg_current_xact_id() WHERE user_id = p_user AND NOT listed
    RETURNING score, achieved INTO s, a;
  IF FOUND THEN PERFORM pounceo_count(s, a, 1); END IF;
  PERFORM pg_notify('pounceo_board', '');
  RETURN true;
END
$$;
)SQL";

struct Prepared {
  const char* name;
  const char* sql;
  int params;
};

constexpr Prepared kStatements[] = {
    {"add_player", "INSERT INTO players (user_id, name) VALUES ($1, $2) ON CONFLICT DO NOTHING", 2},
    {"player_exists", "SELECT 1 FROM players WHERE user_id = $1", 1},
    {"is_banned", "SELECT 1 FROM bans WHERE user_id = $1", 1},
    {"ban", "SELECT pounceo_ban($1)", 1},
    {"unban", "SELECT pounceo_unban($1)", 1},
    {"submit", "SELECT outcome, best, reached, version::text FROM pounceo_submit($1, $2::integer)", 2},
    {"name", "SELECT name FROM players WHERE user_id = $1", 1},
    {"own_rows", "SELECT user_id, score, achieved, listed, written::text FROM scores WHERE user_id = ANY($1::text[])", 1},
    {"standing",
     "SELECT s.score, CASE WHEN s.listed THEN 1"
     " + (SELECT COALESCE(sum(c.players), 0) FROM score_counts c WHERE c.score > s.score)"
     " + (SELECT COALESCE(sum(b.players), 0) FROM tie_counts b WHERE b.score = s.score AND b.block < s.achieved / 4096)"
     " + (SELECT count(*) FROM scores t WHERE t.listed AND t.score = s.score"
     " AND t.achieved >= s.achieved / 4096 * 4096 AND t.achieved < s.achieved)"
     " END FROM scores s WHERE s.user_id = $1",
     1},
    {"top",
     "SELECT s.user_id, p.name, s.score FROM scores s JOIN players p ON p.user_id = s.user_id"
     " WHERE s.listed ORDER BY s.score DESC, s.achieved LIMIT $1::integer",
     1},
    {"setting", "SELECT value FROM settings WHERE key = $1", 1},
    {"setting_locked", "SELECT value FROM settings WHERE key = $1 FOR UPDATE", 1},
    {"set_setting_if_missing", "INSERT INTO settings (key, value) VALUES ($1, $2) ON CONFLICT DO NOTHING", 2},
    {"set_setting",
     "INSERT INTO settings (key, value) VALUES ($1, $2) ON CONFLICT (key) DO UPDATE SET value = excluded.value", 2},
};

// One query's result, cleared when it goes out of scope.
class Result {
 public:
  explicit Result(PGresult* r) : r_(r) {}
  ~Result() { PQclear(r_); }
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  int rows() const { return PQntuples(r_); }
  bool null(int row, int col) const { return PQgetisnull(r_, row, col) != 0; }
  std::string text(int row, int col) const {
    return std::string(PQgetvalue(r_, row, col), static_cast<size_t>(PQgetlength(r_, row, col)));
  }
  long long integer(int row, int col) const { return std::strtoll(PQgetvalue(r_, row, col), nullptr, 10); }
  std::string affected() const { return PQcmdTuples(r_); }
  PGresult* raw() const { return r_; }

 private:
  PGresult* r_;
};

std::string connectionError(PGconn* c) {
  std::string text = c ? PQerrorMessage(c) : "out of memory";
  while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
  return text;
}

}  // namespace

// Connections shared by the request threads: each query borrows one for its duration.
class PgStore::Pool {
 public:
  Pool(std::string address, unsigned size) : address_(std::move(address)), size_(size < 1 ? 1 : size) {}
  ~Pool() {
    for (PGconn* c : idle_) PQfinish(c);
  }

  // Opens a connection with every statement prepared; nothing on failure, with error set.
  PGconn* connect(std::string& error) {
    PGconn* c = PQconnectdb(address_.c_str());
    if (PQstatus(c) != CONNECTION_OK) {
      error = connectionError(c);
      PQfinish(c);
      return nullptr;
    }
    for (const Prepared& p : kStatements) {
      Result r(PQprepare(c, p.name, p.sql, p.params, nullptr));
      if (PQresultStatus(r.raw()) != PGRES_COMMAND_OK) {
        error = std::string("prepare ") + p.name + ": " + connectionError(c);
        PQfinish(c);
        return nullptr;
      }
    }
    return c;
  }

  PGconn* acquire() {
    std::unique_lock lock(mutex_);
    available_.wait(lock, [this] { return !idle_.empty() || open_ < size_; });
    if (!idle_.empty()) {
      PGconn* c = idle_.back();
      idle_.pop_back();
      return c;
    }
    ++open_;
    lock.unlock();
    std::string error;
    PGconn* c = connect(error);
    if (!c) {
      lock.lock();
      --open_;
      available_.notify_one();
      throw StoreError("cannot connect to the database: " + error);
    }
    return c;
  }

  // A connection that broke is closed; the next query opens a fresh one.
  void release(PGconn* c) {
    std::lock_guard lock(mutex_);
    if (PQstatus(c) == CONNECTION_OK && PQtransactionStatus(c) == PQTRANS_IDLE) {
      idle_.push_back(c);
    } else {
      PQfinish(c);
      --open_;
    }
    available_.notify_one();
  }

  void give(PGconn* c) {
    std::lock_guard lock(mutex_);
    ++open_;
    idle_.push_back(c);
  }

 private:
  std::string address_;
  unsigned size_;
  std::mutex mutex_;
  std::condition_variable available_;
  std::vector<PGconn*> idle_;
  unsigned open_ = 0;
};

namespace {

// A borrowed connection, given back when it goes out of scope.
class Lease {
 public:
  explicit Lease(PgStore::Pool& pool) : pool_(pool), c_(pool.acquire()) {}
  ~Lease() {
    if (PQtransactionStatus(c_) != PQTRANS_IDLE) PQclear(PQexec(c_, "ROLLBACK"));
    pool_.release(c_);
  }
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;

  PGresult* run(const char* statement, std::initializer_list<const std::string*> params) {
    const char* values[4];
    int lengths[4];
    int i = 0;
    for (const std::string* p : params) {
      values[i] = p->c_str();
      lengths[i] = static_cast<int>(p->size());
      ++i;
    }
    PGresult* r = PQexecPrepared(c_, statement, i, values, lengths, nullptr, 0);
    ExecStatusType st = PQresultStatus(r);
    if (st != PGRES_TUPLES_OK && st != PGRES_COMMAND_OK) {
      std::string text = connectionError(c_);
      PQclear(r);
      throw StoreError(std::string(statement) + ": " + text);
    }
    return r;
  }
  void exec(const char* sql) {
    Result r(PQexec(c_, sql));
    if (PQresultStatus(r.raw()) != PGRES_COMMAND_OK && PQresultStatus(r.raw()) != PGRES_TUPLES_OK)
      throw StoreError(connectionError(c_));
  }

 private:
  PgStore::Pool& pool_;
  PGconn* c_;
};

}  // namespace

// The board in memory, kept close to the database by a thread of its own: a first read of
// every score row, then every `every` only the rows written since, found by the writing
// transaction's id. A read in a repeatable-read snapshot sees every transaction older than the
// snapshot's oldest running one (its xmin), so the next read starts at that xmin and misses
// no commit that was still running. A ban or unban notifies ("pounceo_board"), which brings
// the next read forward. The board answers only while its last read is at most `maxAge` old;
// otherwise (the database unreachable, a first read still running) reads go to the database.
class PgStore::BoardCache {
 public:
  BoardCache(std::string address, unsigned refreshMs)
      : address_(std::move(address)),
        every_(refreshMs),
        maxAge_(std::max<std::chrono::milliseconds>(std::chrono::milliseconds(1000), 4 * every_)),
        wake_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    thread_ = std::thread([this] { run(); });
  }
  ~BoardCache() {
    stop_ = true;
    std::uint64_t one = 1;
    if (::write(wake_, &one, sizeof one) < 0) {
    }
    thread_.join();
    ::close(wake_);
  }

  // Waits up to `timeout` for the first read, so a server starts answering from memory.
  bool waitLoaded(std::chrono::milliseconds timeout) {
    std::unique_lock lock(loadedMutex_);
    return loadedChanged_.wait_for(lock, timeout, [this] { return loaded_.load(); });
  }

  // A row this server just wrote or read, newer than the last refresh may be.
  void offer(const std::string& userId, const BoardEntry& entry) {
    std::unique_lock lock(mutex_);
    if (fresh()) board_.apply(userId, entry);
  }

  // The best the board holds for a listed player, when at least `score`: a submission of
  // `score` would then change nothing, as scores only go up. Nothing when the board is too
  // old, or holds no such row (a banned player's is sent on, to be refused).
  std::optional<int> keptBest(const std::string& userId, int score) {
    std::shared_lock lock(mutex_);
    if (!fresh()) return std::nullopt;
    const BoardEntry* held = board_.find(userId);
    if (!held || !held->listed || held->score < score) return std::nullopt;
    return held->score;
  }

  // The player's standing with its own row as just read: false when the board is too old.
  bool standing(const std::string& userId, const BoardEntry& own, Standing& out) {
    {
      std::shared_lock lock(mutex_);
      if (!fresh()) return false;
      const BoardEntry* held = board_.find(userId);
      if (held && held->version >= own.version) return answer(*held, out);
    }
    std::unique_lock lock(mutex_);
    if (!fresh()) return false;
    board_.apply(userId, own);
    return answer(*board_.find(userId), out);
  }

  // The first `limit` rows with the names known: nothing when the board is too old.
  // Rows that came onto the board since its names were last read have none yet: they are
  // listed in `unnamed` for the caller to fill (and remember).
  std::optional<std::vector<ScoreRow>> top(int limit, std::vector<size_t>& unnamed) {
    std::shared_lock lock(mutex_);
    if (!fresh()) return std::nullopt;
    std::vector<ScoreRow> rows;
    for (auto& [id, score] : board_.top(static_cast<size_t>(std::max(limit, 0)))) {
      auto name = names_.find(id);
      if (name == names_.end()) unnamed.push_back(rows.size());
      rows.push_back({id, name == names_.end() ? std::string() : name->second, score});
    }
    return rows;
  }

  void rememberName(const std::string& userId, const std::string& name) {
    std::unique_lock lock(mutex_);
    names_.emplace(userId, name);
  }

 private:
  static constexpr int kNamedRows = 32;  // names kept for the first rows of the board
  static constexpr int kFetchRows = 50000;

  bool fresh() const { return loaded_ && std::chrono::steady_clock::now() - readAt_ <= maxAge_; }

  bool answer(const BoardEntry& e, Standing& out) const {
    out.score = e.score;
    out.rank.reset();
    if (e.listed) out.rank = 1 + board_.ahead(e.score, e.achieved);
    return true;
  }

  static BoardEntry entry(const Result& r, int row) {
    return {static_cast<int>(r.integer(row, 1)), r.integer(row, 2), r.text(row, 3) == "t",
            std::strtoull(PQgetvalue(r.raw(), row, 4), nullptr, 10)};
  }

  static void check(PGconn* c, const Result& r) {
    ExecStatusType st = PQresultStatus(r.raw());
    if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) throw StoreError("board: " + connectionError(c));
  }

  static std::string xminOf(PGconn* c) {
    Result r(PQexec(c, "SELECT pg_snapshot_xmin(pg_current_snapshot())::text"));
    check(c, r);
    return r.text(0, 0);
  }

  // Every row into a new board, swapped in whole.
  void readAll(PGconn* c) {
    Result begin(PQexec(c, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"));
    check(c, begin);
    auto taken = std::chrono::steady_clock::now();
    std::string xmin = xminOf(c);
    Result declare(PQexec(c, "DECLARE board NO SCROLL CURSOR FOR"
                             " SELECT user_id, score, achieved, listed, written::text FROM scores"));
    check(c, declare);
    Board fresh;
    const std::string fetch = "FETCH " + std::to_string(kFetchRows) + " FROM board";
    for (;;) {
      Result r(PQexec(c, fetch.c_str()));
      check(c, r);
      for (int i = 0; i < r.rows(); ++i) fresh.bulkAdd(r.text(i, 0), entry(r, i));
      if (r.rows() < kFetchRows) break;
    }
    fresh.finishBulk();
    Result commit(PQexec(c, "COMMIT"));
    check(c, commit);
    {
      std::unique_lock lock(mutex_);
      board_ = std::move(fresh);
      readAt_ = taken;
    }
    since_ = xmin;
  }

  // The rows written by transactions from the last read's xmin on.
  void readChanges(PGconn* c) {
    Result begin(PQexec(c, "BEGIN ISOLATION LEVEL REPEATABLE READ READ ONLY"));
    check(c, begin);
    auto taken = std::chrono::steady_clock::now();
    std::string xmin = xminOf(c);
    const char* values[] = {since_.c_str()};
    Result r(PQexecParams(c,
                          "SELECT user_id, score, achieved, listed, written::text FROM scores"
                          " WHERE written >= $1::xid8",
                          1, nullptr, values, nullptr, nullptr, 0));
    check(c, r);
    Result commit(PQexec(c, "COMMIT"));
    check(c, commit);
    {
      std::unique_lock lock(mutex_);
      for (int i = 0; i < r.rows(); ++i) board_.apply(r.text(i, 0), entry(r, i));
      readAt_ = taken;
    }
    since_ = xmin;
  }

  // Names of the first rows; a name never changes once registered.
  void readNames(PGconn* c) {
    std::vector<std::pair<std::string, int>> first;
    std::unordered_map<std::string, std::string> names;
    {
      std::shared_lock lock(mutex_);
      first = board_.top(kNamedRows);
      for (const auto& [id, score] : first) {
        auto it = names_.find(id);
        if (it != names_.end()) names.emplace(id, it->second);
      }
    }
    for (const auto& [id, score] : first) {
      if (names.count(id)) continue;
      const char* values[] = {id.c_str()};
      Result r(PQexecParams(c, "SELECT name FROM players WHERE user_id = $1", 1, nullptr, values, nullptr, nullptr, 0));
      check(c, r);
      if (r.rows() == 1) names.emplace(id, r.text(0, 0));
    }
    std::unique_lock lock(mutex_);
    names_ = std::move(names);
  }

  // Waits for the next read: `every_`, a notification, or the stop. False when the
  // connection broke.
  bool pause(PGconn* c) {
    pollfd fds[2] = {{PQsocket(c), POLLIN, 0}, {wake_, POLLIN, 0}};
    if (::poll(fds, 2, static_cast<int>(every_.count())) <= 0 || !(fds[0].revents & POLLIN)) return true;
    if (!PQconsumeInput(c)) return false;
    while (PGnotify* n = PQnotifies(c)) PQfreemem(n);
    return true;
  }

  void run() {
    PGconn* c = nullptr;
    while (!stop_) {
      try {
        if (!c) {
          c = PQconnectdb(address_.c_str());
          if (PQstatus(c) != CONNECTION_OK) throw StoreError("board: " + connectionError(c));
          PQsetNoticeProcessor(c, [](void*, const char*) {}, nullptr);
          // A read held up (a table locked for maintenance) gives up rather than leave the
          // board to age unseen; reads go to the database meanwhile.
          Result limit(PQexec(c, "SET statement_timeout = '5s'"));
          check(c, limit);
          Result listen(PQexec(c, "LISTEN pounceo_board"));
          check(c, listen);
          // After a reconnection (perhaps to a promoted standby, whose transaction ids may
          // repeat ones the old primary handed out) only a whole read is safe.
          readAll(c);
          if (!loaded_) {
            std::lock_guard lock(loadedMutex_);
            loaded_ = true;
          }
          loadedChanged_.notify_all();
        } else {
          readChanges(c);
        }
        readNames(c);
        if (!pause(c)) throw StoreError("board: " + connectionError(c));
      } catch (const StoreError&) {
        if (c) PQfinish(c);
        c = nullptr;
        pollfd wake{wake_, POLLIN, 0};
        ::poll(&wake, 1, static_cast<int>(every_.count()));
      }
    }
    if (c) PQfinish(c);
  }

  std::string address_;
  std::chrono::milliseconds every_, maxAge_;
  int wake_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> loaded_{false};
  std::mutex loadedMutex_;
  std::condition_variable loadedChanged_;
  std::shared_mutex mutex_;  // guards board_, names_ and readAt_
  Board board_;
  std::unordered_map<std::string, std::string> names_;
  std::chrono::steady_clock::time_point readAt_{};
  std::string since_ = "0";  // the refresh thread's own
  std::thread thread_;
};

// Players' own rows, read for many requests in one query: while one read is in the database,
// the requests that come meanwhile wait and go together in the next, so under load a query
// serves a batch, and alone a request waits for no one.
class PgStore::OwnRows {
 public:
  explicit OwnRows(Pool& pool) : pool_(pool) {}

  std::optional<BoardEntry> read(const std::string& userId) {
    Waiter me;
    me.id = userId;
    std::unique_lock lock(mutex_);
    pending_.push_back(&me);
    while (!me.done) {
      if (leading_) {
        changed_.wait(lock);
        continue;
      }
      leading_ = true;
      std::vector<Waiter*> batch;
      size_t n = std::min(pending_.size(), kMaxBatch);
      batch.assign(pending_.begin(), pending_.begin() + static_cast<long>(n));
      pending_.erase(pending_.begin(), pending_.begin() + static_cast<long>(n));
      lock.unlock();
      run(batch);
      lock.lock();
      for (Waiter* w : batch) w->done = true;
      leading_ = false;
      changed_.notify_all();
    }
    if (me.error) std::rethrow_exception(me.error);
    return me.row;
  }

 private:
  static constexpr size_t kMaxBatch = 256;
  struct Waiter {
    std::string id;
    bool done = false;
    std::optional<BoardEntry> row;
    std::exception_ptr error;
  };

  // A text[] literal: every element quoted, with its quotes and backslashes escaped.
  static std::string arrayLiteral(const std::vector<Waiter*>& batch) {
    std::string out = "{";
    for (size_t i = 0; i < batch.size(); ++i) {
      if (i) out += ',';
      out += '"';
      for (char c : batch[i]->id) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
      }
      out += '"';
    }
    return out + "}";
  }

  void run(const std::vector<Waiter*>& batch) {
    try {
      Lease l(pool_);
      const std::string ids = arrayLiteral(batch);
      Result r(l.run("own_rows", {&ids}));
      std::unordered_map<std::string, BoardEntry> rows;
      for (int i = 0; i < r.rows(); ++i) {
        rows.emplace(r.text(i, 0), BoardEntry{static_cast<int>(r.integer(i, 1)), r.integer(i, 2), r.text(i, 3) == "t",
                                              std::strtoull(PQgetvalue(r.raw(), i, 4), nullptr, 10)});
      }
      for (Waiter* w : batch) {
        auto it = rows.find(w->id);
        if (it != rows.end()) w->row = it->second;
      }
    } catch (...) {
      for (Waiter* w : batch) w->error = std::current_exception();
    }
  }

  Pool& pool_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<Waiter*> pending_;
  bool leading_ = false;
};

bool isPostgresAddress(const std::string& database) {
  return database.rfind("postgresql://", 0) == 0 || database.rfind("postgres://", 0) == 0;
}

std::unique_ptr<Store> PgStore::open(const std::string& address, unsigned connections, std::string& error,
                                     unsigned boardRefreshMs) {
  auto pool = std::make_unique<Pool>(address, connections);
  // The first connection makes the schema, then is prepared and kept.
  PGconn* first = PQconnectdb(address.c_str());
  if (PQstatus(first) != CONNECTION_OK) {
    error = "cannot connect to the database: " + connectionError(first);
    PQfinish(first);
    return nullptr;
  }
  PQsetNoticeProcessor(first, [](void*, const char*) {}, nullptr);  // "already exists" notices
  {
    Result r(PQexec(first, (std::string("BEGIN;") + kSchema + "COMMIT;").c_str()));
    if (PQresultStatus(r.raw()) != PGRES_COMMAND_OK && PQresultStatus(r.raw()) != PGRES_TUPLES_OK) {
      error = "cannot make the database schema: " + connectionError(first);
      PQfinish(first);
      return nullptr;
    }
  }
  PQfinish(first);
  std::string why;
  PGconn* c = pool->connect(why);
  if (!c) {
    error = "cannot use the database: " + why;
    return nullptr;
  }
  pool->give(c);
  std::unique_ptr<BoardCache> board;
  if (boardRefreshMs > 0) {
    board = std::make_unique<BoardCache>(address, boardRefreshMs);
    board->waitLoaded(std::chrono::seconds(30));
  }
  return std::unique_ptr<Store>(new PgStore(std::move(pool), std::move(board)));
}

PgStore::PgStore(std::unique_ptr<Pool> pool, std::unique_ptr<BoardCache> board)
    : pool_(std::move(pool)), board_(std::move(board)), ownRows_(std::make_unique<OwnRows>(*pool_)) {}
PgStore::~PgStore() = default;

bool PgStore::addPlayer(const std::string& userId, const std::string& name) {
  Lease l(*pool_);
  Result r(l.run("add_player", {&userId, &name}));
  return r.affected() == "1";
}

bool PgStore::playerExists(const std::string& userId) {
  Lease l(*pool_);
  return Result(l.run("player_exists", {&userId})).rows() > 0;
}

bool PgStore::isBanned(const std::string& userId) {
  Lease l(*pool_);
  return Result(l.run("is_banned", {&userId})).rows() > 0;
}

void PgStore::ban(const std::string& userId) {
  Lease l(*pool_);
  Result r(l.run("ban", {&userId}));
}

bool PgStore::unban(const std::string& userId) {
  Lease l(*pool_);
  Result r(l.run("unban", {&userId}));
  return r.rows() == 1 && r.text(0, 0) == "t";
}

SubmitResult PgStore::submitScore(const std::string& userId, int score) {
  // A score no better than the best already on the board writes nothing: answered without the
  // database (a ban from the last moments may let such a submission pass as kept rather than
  // refused; either way nothing is stored).
  if (board_) {
    if (auto best = board_->keptBest(userId, score)) return {SubmitOutcome::Kept, *best};
  }
  Lease l(*pool_);
  const std::string value = std::to_string(score);
  Result r(l.run("submit", {&userId, &value}));
  if (r.rows() != 1) throw StoreError("submit: no result row");
  static constexpr SubmitOutcome kOutcomes[] = {SubmitOutcome::UnknownPlayer, SubmitOutcome::Banned,
                                                SubmitOutcome::Improved, SubmitOutcome::Kept};
  long long outcome = r.integer(0, 0);
  if (outcome < 0 || outcome > 3) throw StoreError("submit: unexpected outcome");
  SubmitResult result{kOutcomes[outcome], static_cast<int>(r.integer(0, 1))};
  // This server's own improvement shows in its answers at once, not at the next refresh.
  if (board_ && result.outcome == SubmitOutcome::Improved) {
    board_->offer(userId, {result.best, r.integer(0, 2), true, std::strtoull(PQgetvalue(r.raw(), 0, 3), nullptr, 10)});
  }
  return result;
}

std::optional<Standing> PgStore::standing(const std::string& userId) {
  if (board_) {
    // The player's own row always comes from the database, so a player sees its latest
    // score whichever server took it; the rank counts the others as the board last read them.
    std::optional<BoardEntry> own = ownRows_->read(userId);
    if (!own) return std::nullopt;
    Standing s;
    if (board_->standing(userId, *own, s)) return s;
  }
  Lease l(*pool_);
  Result r(l.run("standing", {&userId}));
  if (r.rows() == 0) return std::nullopt;
  Standing s;
  s.score = static_cast<int>(r.integer(0, 0));
  if (!r.null(0, 1)) s.rank = r.integer(0, 1);
  return s;
}

std::vector<ScoreRow> PgStore::topScores(int limit) {
  if (board_) {
    std::vector<size_t> unnamed;
    if (auto rows = board_->top(limit, unnamed)) {
      if (!unnamed.empty()) {
        Lease l(*pool_);
        for (size_t i : unnamed) {
          ScoreRow& row = (*rows)[i];
          Result r(l.run("name", {&row.userId}));
          if (r.rows() == 1) row.name = r.text(0, 0);
          board_->rememberName(row.userId, row.name);
        }
      }
      return *rows;
    }
  }
  Lease l(*pool_);
  const std::string value = std::to_string(limit);
  Result r(l.run("top", {&value}));
  std::vector<ScoreRow> rows;
  rows.reserve(static_cast<size_t>(r.rows()));
  for (int i = 0; i < r.rows(); ++i) rows.push_back({r.text(i, 0), r.text(i, 1), static_cast<int>(r.integer(i, 2))});
  return rows;
}

std::string PgStore::controlDocument() {
  Lease l(*pool_);
  const std::string key = kControlKey;
  Result r(l.run("setting", {&key}));
  return r.rows() ? r.text(0, 0) : defaultControlDocument();
}

void PgStore::setControlDocument(const std::string& jsonText) {
  Lease l(*pool_);
  const std::string key = kControlKey;
  Result r(l.run("set_setting", {&key, &jsonText}));
}

void PgStore::setCompetitionAvailable(bool on) {
  Lease l(*pool_);
  const std::string key = kControlKey;
  const std::string fallback = defaultControlDocument();
  l.exec("BEGIN");
  // The row is made first so that the locking read below always has one to lock.
  Result ensure(l.run("set_setting_if_missing", {&key, &fallback}));
  Result current(l.run("setting_locked", {&key}));
  std::string error;
  auto doc = engine::parseBoundedJson(current.rows() ? current.text(0, 0) : fallback, &error);
  if (!doc || !doc->is_object()) doc = nlohmann::json::object();
  (*doc)[protocol::kCompetitionAvailable] = on;
  const std::string text = engine::dumpJson(*doc);
  Result set(l.run("set_setting", {&key, &text}));
  l.exec("COMMIT");
}

}  // namespace server
