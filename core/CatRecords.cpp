/*
 * Keeps cats and their rounds in SQLite tables inside the preferences database, and derives the
 * statistics and the CSV export from them by query. Methods reach the database through
 * ensureTables, then run their SQL through the Statement wrapper with values bound as parameters.
 * A cat removed with its rounds kept stays in the cats table and is also listed in removed_cats,
 * so listing and renaming skip it while name lookup, statistics and export still find it.
 */
#include "core/CatRecords.h"

#include <sqlite3.h>

#include <cstdio>
#include <ctime>
#include <fstream>

#include "engine/Log.h"
#include "engine/Prefs.h"

namespace {

// Each statement has IF NOT EXISTS, so the script can run before every operation and leave present
// tables alone. For the same reason, editing a column here does not change a table that already
// exists.
constexpr const char* kSchema =
    "CREATE TABLE IF NOT EXISTS cats (id INTEGER PRIMARY KEY, name TEXT NOT NULL);"
    "CREATE TABLE IF NOT EXISTS rounds (id INTEGER PRIMARY KEY, cat INTEGER NOT NULL, game TEXT NOT NULL,"
    " start INTEGER NOT NULL, length_ms INTEGER NOT NULL, catches INTEGER NOT NULL, longest_gap_ms INTEGER NOT NULL);"
    // Each figure of the stats screen reads one index alone: days, games, the best round.
    "CREATE INDEX IF NOT EXISTS rounds_by_day ON rounds (cat, start, catches);"
    "CREATE INDEX IF NOT EXISTS rounds_by_game ON rounds (cat, game, catches);"
    "CREATE INDEX IF NOT EXISTS rounds_by_catches ON rounds (cat, catches, start);"
    // Cats the owner removed but whose rounds were kept, and the titles games are shown under.
    "CREATE TABLE IF NOT EXISTS removed_cats (id INTEGER PRIMARY KEY);"
    "CREATE TABLE IF NOT EXISTS game_titles (game TEXT PRIMARY KEY, title TEXT NOT NULL);";

// A prepared statement that finalizes itself.
class Statement {
 public:
  // A null database or SQL that does not compile leaves st_ null, which the bool conversion, row()
  // and done() report as false.
  Statement(sqlite3* db, const char* sql) : db_(db) {
    if (db_ && sqlite3_prepare_v2(db_, sql, -1, &st_, nullptr) != SQLITE_OK) st_ = nullptr;
  }
  // Finalizing a null statement does nothing, so a failed prepare needs no special case.
  ~Statement() { sqlite3_finalize(st_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  explicit operator bool() const { return st_ != nullptr; }
  // Parameters count from 1, while the columns read by integer() and text() count from 0.
  Statement& bind(int i, int64_t v) {
    sqlite3_bind_int64(st_, i, v);
    return *this;
  }
  Statement& bind(int i, const std::string& v) {
    // SQLITE_TRANSIENT makes SQLite copy the bytes, so the string may be gone before the statement
    // is stepped.
    sqlite3_bind_text64(st_, i, v.data(), v.size(), SQLITE_TRANSIENT, SQLITE_UTF8);
    return *this;
  }
  // Both row() and done() advance the statement by one step: row() suits a query read in a loop,
  // done() a write that returns no rows.
  bool row() { return st_ && sqlite3_step(st_) == SQLITE_ROW; }
  bool done() { return st_ && sqlite3_step(st_) == SQLITE_DONE; }
  int64_t integer(int col) const { return sqlite3_column_int64(st_, col); }
  std::string text(int col) const {
    // The text is fetched before its byte count because the fetch may convert the value and change
    // its size. An SQL NULL becomes an empty string.
    const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st_, col));
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(st_, col))) : std::string();
  }

 private:
  sqlite3* db_;
  sqlite3_stmt* st_ = nullptr;
};

// C++ division truncates toward zero, while this rounds down, so a time just before the epoch
// belongs to the previous day: floorDiv(-1, 86400) is 0 - 1 = -1.
int64_t floorDiv(int64_t a, int64_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }

std::string isoTime(int64_t seconds) {
  const std::time_t t = static_cast<std::time_t>(seconds);
  std::tm tm{};
  gmtime_r(&t, &tm);
  char buf[32];
  std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%SZ", &tm);
  return buf;
}

// The zero-padded remainder keeps the thousandths in place: 5040 ms gives "5.040", not "5.40".
std::string secondsText(int64_t ms) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%lld.%03lld", static_cast<long long>(ms / 1000), static_cast<long long>(ms % 1000));
  return buf;
}

}  // namespace

// Trimming comes before cutting, so surrounding blanks do not use up the byte limit.
std::string cleanName(const std::string& name, size_t maxBytes) {
  size_t b = name.find_first_not_of(" \t\r\n");
  if (b == std::string::npos) return {};
  size_t e = name.find_last_not_of(" \t\r\n");
  std::string s = name.substr(b, e - b + 1);
  if (s.size() > maxBytes) {
    // s[cut] is the first byte to be dropped; if it continues a character, the cut moves back to
    // that character's start. With a limit of 40 and a two-byte character at bytes 39 and 40, the
    // cut becomes 39 and the whole character goes.
    size_t cut = maxBytes;
    while (cut > 0 && (static_cast<unsigned char>(s[cut]) & 0xC0) == 0x80) --cut;  // not inside a character
    s.resize(cut);
    // The cut can leave a blank at the new end, so the tail is trimmed again.
    e = s.find_last_not_of(" \t\r\n");
    s.resize(e == std::string::npos ? 0 : e + 1);
  }
  // Control characters would break a label or a CSV line.
  for (char& c : s)
    if (static_cast<unsigned char>(c) < 0x20) c = ' ';
  return s;
}

std::string csvField(const std::string& text) {
  std::string s = text;
  // The apostrophe goes in before the quoting test, so it ends up inside the quotes: =A,B becomes
  // "'=A,B".
  if (!s.empty() && (s[0] == '=' || s[0] == '+' || s[0] == '-' || s[0] == '@' || s[0] == '\t')) s.insert(0, 1, '\'');
  if (s.find_first_of(",\"\r\n") == std::string::npos) return s;
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out += '"';
    out += c;
  }
  return out + '"';
}

bool CatRecords::ensureTables() {
  sqlite3* db = prefs_.database();
  if (!db) return false;
  if (sqlite3_exec(db, kSchema, nullptr, nullptr, nullptr) != SQLITE_OK) {
    log_.error(std::string("Cat records: cannot prepare the tables (") + sqlite3_errmsg(db) + ")");
    return false;
  }
  return true;
}

bool CatRecords::addRound(const RoundRecord& r) {
  if (!ensureTables()) {
    log_.warning("Cat records: the round of " + r.game + " is not stored (no preferences file)");
    return false;
  }
  Statement st(prefs_.database(),
               "INSERT INTO rounds (cat, game, start, length_ms, catches, longest_gap_ms) VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
  if (!st || !st.bind(1, r.cat).bind(2, r.game).bind(3, r.start).bind(4, r.lengthMs).bind(5, r.catches).bind(6, r.longestGapMs).done()) {
    log_.error(std::string("Cat records: could not store a round (") + sqlite3_errmsg(prefs_.database()) + ")");
    return false;
  }
  return true;
}

int64_t CatRecords::addCat(const std::string& name) {
  const std::string clean = cleanName(name, kMaxNameBytes);
  if (clean.empty() || !ensureTables()) return 0;
  Statement st(prefs_.database(), "INSERT INTO cats (name) VALUES (?1)");
  if (!st || !st.bind(1, clean).done()) {
    log_.error(std::string("Cat records: could not store a cat (") + sqlite3_errmsg(prefs_.database()) + ")");
    return 0;
  }
  // SQLite assigns ids from 1 upward here, leaving 0 free to mean failure. The value belongs to
  // the connection, so it must be read before another insert runs on it.
  return sqlite3_last_insert_rowid(prefs_.database());
}

std::vector<CatProfile> CatRecords::cats() {
  std::vector<CatProfile> out;
  if (!ensureTables()) return out;
  Statement st(prefs_.database(),
               "SELECT id, name FROM cats WHERE id <> 0 AND id NOT IN (SELECT id FROM removed_cats) ORDER BY id");
  while (st.row()) out.push_back({st.integer(0), st.text(1)});
  return out;
}

std::optional<std::string> CatRecords::catName(int64_t id) {
  if (!ensureTables()) return std::nullopt;
  Statement st(prefs_.database(), "SELECT name FROM cats WHERE id = ?1");
  st.bind(1, id);
  if (st.row()) return st.text(0);
  return std::nullopt;
}

bool CatRecords::renameCat(int64_t id, const std::string& name) {
  const std::string clean = cleanName(name, kMaxNameBytes);
  if (clean.empty() || !ensureTables()) return false;
  sqlite3* db = prefs_.database();
  // Profile 0 may have no row yet, so its rename inserts one the first time and updates it
  // afterwards.
  if (id == 0) {
    Statement st(db, "INSERT INTO cats (id, name) VALUES (0, ?1) ON CONFLICT (id) DO UPDATE SET name = excluded.name");
    if (!st || !st.bind(1, clean).done()) {
      log_.error(std::string("Cat records: could not rename a cat (") + sqlite3_errmsg(db) + ")");
      return false;
    }
    return true;
  }
  Statement st(db, "UPDATE cats SET name = ?2 WHERE id = ?1 AND id NOT IN (SELECT id FROM removed_cats)");
  if (!st || !st.bind(1, id).bind(2, clean).done()) {
    log_.error(std::string("Cat records: could not rename a cat (") + sqlite3_errmsg(db) + ")");
    return false;
  }
  // An UPDATE that matches no row still completes without error; the change count is what reveals
  // an unknown or removed cat. A matched row counts even when the name stays the same.
  return sqlite3_changes(db) == 1;
}

bool CatRecords::removeCat(int64_t id, bool keepRounds) {
  if (id == 0 || !ensureTables() || !catName(id)) return false;
  sqlite3* db = prefs_.database();
  // One transaction: a cat is never left half removed.
  if (sqlite3_exec(db, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) return false;
  bool ok;
  if (keepRounds) {
    // The row in cats stays, so the name can still be looked up. OR IGNORE lets a repeated call
    // succeed.
    Statement st(db, "INSERT OR IGNORE INTO removed_cats (id) VALUES (?1)");
    ok = st && st.bind(1, id).done();
  } else {
    // Both statements are prepared before either runs, so a failure to compile deletes nothing.
    Statement rounds(db, "DELETE FROM rounds WHERE cat = ?1");
    Statement cat(db, "DELETE FROM cats WHERE id = ?1");
    ok = rounds && cat && rounds.bind(1, id).done() && cat.bind(1, id).done();
  }
  // A failed COMMIT can leave the transaction open, so it is rolled back too. The error text is
  // read first, because the ROLLBACK would replace it.
  if (!ok || sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) {
    log_.error(std::string("Cat records: could not remove a cat (") + sqlite3_errmsg(db) + ")");
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    return false;
  }
  log_.info("Cat records: cat " + std::to_string(id) + (keepRounds ? " removed, its rounds kept" : " removed with its rounds"));
  return true;
}

// Titles are stored per game, not per round, so a new title also applies to rounds already
// recorded.
void CatRecords::setGameTitle(const std::string& game, const std::string& title) {
  if (game.empty() || title.empty() || !ensureTables()) return;
  Statement st(prefs_.database(),
               "INSERT INTO game_titles (game, title) VALUES (?1, ?2) ON CONFLICT (game) DO UPDATE SET title = excluded.title");
  if (!st || !st.bind(1, game).bind(2, title).done())
    log_.warning(std::string("Cat records: could not store the title of ") + game);
}

CatStats CatRecords::stats(int64_t cat, int64_t now, int utcOffsetSeconds) {
  CatStats s;
  // Sized before the early return, so a caller gets 30 zeroes even without a database.
  s.perDay.assign(kDays, 0);
  if (!ensureTables()) return s;
  sqlite3* db = prefs_.database();
  // Days are counted in local time, then the window's start is turned back into UTC. With now =
  // 8640000 and an offset of 3600, today is 8643600 / 86400 = day 100, and from is 71 * 86400 -
  // 3600 = 6130800.
  const int64_t today = floorDiv(now + utcOffsetSeconds, 86400);
  const int64_t from = (today - (kDays - 1)) * 86400 - utcOffsetSeconds;
  {
    // Local day numbers; starts before the epoch cannot be in the window, so the division is exact.
    Statement st(db,
                 "SELECT (start + ?2) / 86400 AS day, sum(catches) FROM rounds WHERE cat = ?1 AND start >= ?3 AND start < ?4"
                 " GROUP BY day");
    st.bind(1, cat).bind(2, utcOffsetSeconds).bind(3, from).bind(4, from + int64_t{kDays} * 86400);
    while (st.row()) {
      // With today as day 100, day 71 goes to slot 0 and day 100 to slot 29. Days without rounds
      // return no row and keep their 0.
      const int64_t i = st.integer(0) - (today - (kDays - 1));
      if (i >= 0 && i < kDays) s.perDay[static_cast<size_t>(i)] = static_cast<int>(st.integer(1));
    }
  }
  {
    // The game is the primary key of game_titles, so the join matches at most one title per round
    // and cannot inflate the sums.
    Statement st(db,
                 "SELECT r.game, sum(r.catches) AS c, count(*), coalesce(t.title, '') FROM rounds r"
                 " LEFT JOIN game_titles t ON t.game = r.game WHERE r.cat = ?1 GROUP BY r.game ORDER BY c DESC, r.game");
    st.bind(1, cat);
    while (st.row()) {
      s.perGame.push_back({st.text(0), static_cast<int>(st.integer(1)), static_cast<int>(st.integer(2)), st.text(3)});
      s.totalCatches += st.integer(1);
      s.rounds += static_cast<int>(st.integer(2));
    }
  }
  {
    Statement st(db,
                 "SELECT game, start, length_ms, catches, longest_gap_ms FROM rounds WHERE cat = ?1"
                 " ORDER BY catches DESC, start DESC LIMIT 1");
    st.bind(1, cat);
    if (st.row())
      s.best = RoundRecord{cat, st.text(0), st.integer(1), st.integer(2), static_cast<int>(st.integer(3)), st.integer(4)};
  }
  // The title came with the per-game figures, so it is looked up there instead of by another
  // query.
  if (s.best)
    for (const CatStats::Game& g : s.perGame)
      if (g.game == s.best->game) s.bestTitle = g.title;
  return s;
}

bool CatRecords::exportCsv(const std::string& path, const std::string& defaultName) {
  if (!ensureTables()) return false;
  // The rows go to a temporary name first, so a failed write leaves an earlier export at the final
  // path untouched.
  const std::string temp = path + ".part";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out) {
      log_.error("Cat records: cannot write " + temp);
      return false;
    }
    out << "cat_id,cat,game,start_utc,length_s,catches,longest_gap_s\n";
    // The left join keeps rounds whose cat has no row: those of cat 0 get the default name, others
    // an empty one.
    Statement st(prefs_.database(),
                 "SELECT r.cat, coalesce(c.name, CASE WHEN r.cat = 0 THEN ?1 ELSE '' END), r.game, r.start, r.length_ms,"
                 " r.catches, r.longest_gap_ms FROM rounds r LEFT JOIN cats c ON c.id = r.cat ORDER BY r.start, r.id");
    st.bind(1, defaultName);
    while (st.row()) {
      out << st.integer(0) << ',' << csvField(st.text(1)) << ',' << csvField(st.text(2)) << ',' << isoTime(st.integer(3))
          << ',' << secondsText(st.integer(4)) << ',' << st.integer(5) << ',' << secondsText(st.integer(6)) << '\n';
    }
    // Flushing before the check brings out errors in rows still buffered, such as a full disk. The
    // stream closes at the end of this block, before the rename.
    out.flush();
    if (!out) {
      log_.error("Cat records: writing " + temp + " failed");
      std::remove(temp.c_str());
      return false;
    }
  }
  if (std::rename(temp.c_str(), path.c_str()) != 0) {
    log_.error("Cat records: cannot move the export to " + path);
    std::remove(temp.c_str());
    return false;
  }
  log_.info("Cat records: rounds exported to " + path);
  return true;
}
