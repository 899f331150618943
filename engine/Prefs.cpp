#include "engine/Prefs.h"

#include <sqlite3.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <limits>
#include <vector>

namespace engine {

namespace {

// The file is ours only when it carries this application id, a known schema version and the
// preferences table. Version 2 lets the application keep tables of its own in the same file;
// a version 1 file is the same preferences table and is migrated by raising the number.
constexpr int kApplicationId = 0x50726566;  // "Pref"
constexpr int kSchemaVersion = 2;
// The value column has no declared type, so SQLite keeps each value as the integer or text it got.
constexpr const char* kCreateTable = "CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, value NOT NULL)";
constexpr int kBusyTimeoutMs = 2000;

bool isBusy(int rc) {
  int primary = rc & 0xff;
  return primary == SQLITE_BUSY || primary == SQLITE_LOCKED;
}

// Failures of the device rather than of the file's content.
bool isDeviceFailure(int rc) {
  switch (rc & 0xff) {
    case SQLITE_FULL:
    case SQLITE_IOERR:
    case SQLITE_CANTOPEN:
    case SQLITE_READONLY:
    case SQLITE_PERM:
    case SQLITE_NOMEM: return true;
    default: return false;
  }
}

// SQLite needs to create its journal beside the file for every write.
bool folderWritable(const std::string& path) {
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  return ::access(folder.empty() ? "." : folder.c_str(), W_OK) == 0;
}

void removeFile(const std::string& path) {
  std::error_code ec;
  std::filesystem::remove(path, ec);
}

bool pathExists(const std::string& path) {
  std::error_code ec;
  return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

std::string errorText(sqlite3* db, int rc) {
  return db ? sqlite3_errmsg(db) : sqlite3_errstr(rc);
}

// Runs a query returning one integer (a pragma). Returns the SQLite result code.
int queryInt(sqlite3* db, const char* sql, long long& out) {
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db, sql, -1, &st, nullptr);
  if (rc == SQLITE_OK) {
    rc = sqlite3_step(st);
    if (rc == SQLITE_ROW) {
      out = sqlite3_column_int64(st, 0);
      rc = SQLITE_OK;
    }
  }
  sqlite3_finalize(st);
  return rc;
}

std::string columnText(sqlite3_stmt* st, int col) {
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_text(st, col));
  return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(st, col))) : std::string();
}

}  // namespace

PrefsStore::PrefsStore(Log& log) : log_(log) {}

PrefsStore::~PrefsStore() { closeDb(); }

void PrefsStore::closeDb() {
  sqlite3_finalize(upsert_);
  sqlite3_finalize(clear_);
  upsert_ = nullptr;
  clear_ = nullptr;
  if (db_) sqlite3_close_v2(db_);
  db_ = nullptr;
}

void PrefsStore::close() {
  closeDb();
  fileBehind_ = false;
  readOnly_ = false;
}

bool PrefsStore::open(const std::string& path) {
  closeDb();
  values_.clear();
  fileBehind_ = false;
  readOnly_ = false;
  path_ = path;
  if (path.empty()) {
    log_.error("Preferences: no file path given; keeping preferences in memory only");
    return false;
  }

  Values loaded;
  std::string reason;
  const bool existed = pathExists(path);
  OpenResult result = openFile(path, loaded, reason);
  if (result == OpenResult::Ok) {
    values_ = std::move(loaded);
    readOnly_ = sqlite3_db_readonly(db_, "main") == 1 || !folderWritable(path);
    if (readOnly_)
      log_.warning("Preferences file " + path + " cannot be written (it or its folder is read-only); progress will not be saved");
    return true;
  }
  if (result == OpenResult::Busy) {
    // Another process holds the file: it is not ours to move.
    log_.error("Preferences file " + path + " is locked (" + reason + "); keeping preferences in memory only");
    return false;
  }
  if (!existed) {
    // Whatever the failed first start left (an empty file, a journal) holds nothing.
    removeFile(path);
    removeFile(path + "-journal");
    log_.error("Preferences: cannot create " + path + " (" + reason + "); keeping preferences in memory only");
    return false;
  }
  if (result == OpenResult::Failed) {
    // Nothing says the file is damaged: it stays for the next start.
    log_.error("Preferences file " + path + " cannot be used now (" + reason + "); keeping preferences in memory only");
    return false;
  }

  std::string aside, moveReason;
  if (!moveAside(aside, moveReason)) {
    log_.error("Preferences file " + path + " is unusable (" + reason + ") and could not be moved aside (" +
               moveReason + "); keeping preferences in memory only");
    return false;
  }
  std::string freshReason;
  if (openFile(path, loaded, freshReason) != OpenResult::Ok) {
    log_.error("Preferences file " + path + " is unusable (" + reason + "); moved it to " + aside +
               " but cannot create a new one (" + freshReason + "); keeping preferences in memory only");
    return false;
  }
  values_ = std::move(loaded);
  log_.error("Preferences file " + path + " is unusable (" + reason + "); moved it to " + aside +
             " and started a new one");
  return true;
}

PrefsStore::OpenResult PrefsStore::openFile(const std::string& path, Values& loaded, std::string& reason) {
  closeDb();
  loaded.clear();
  int rc = sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
  if (rc != SQLITE_OK) {
    reason = errorText(db_, rc);
    closeDb();
    return isBusy(rc) ? OpenResult::Busy : isDeviceFailure(rc) ? OpenResult::Failed : OpenResult::Unusable;
  }
  sqlite3_extended_result_codes(db_, 1);
  sqlite3_busy_timeout(db_, kBusyTimeoutMs);
  // The file is data, never code: refuse schema tricks a tampered file could carry.
  sqlite3_db_config(db_, SQLITE_DBCONFIG_DEFENSIVE, 1, nullptr);
  sqlite3_db_config(db_, SQLITE_DBCONFIG_TRUSTED_SCHEMA, 0, nullptr);
  // Rollback journal, synced at every step and the folder synced after the journal is deleted:
  // a commit is on disk, power cut included, when the statement returns.
  sqlite3_exec(db_, "PRAGMA synchronous = EXTRA", nullptr, nullptr, nullptr);

  OpenResult result = checkAndLoad(loaded, reason);
  if (result == OpenResult::Ok && !prepareStatements()) {
    reason = sqlite3_errmsg(db_);
    result = OpenResult::Unusable;
  }
  if (result != OpenResult::Ok) {
    closeDb();
    loaded.clear();
  }
  return result;
}

PrefsStore::OpenResult PrefsStore::checkAndLoad(Values& loaded, std::string& reason) {
  auto fail = [&](int rc) {
    reason = errorText(db_, rc);
    return isBusy(rc) ? OpenResult::Busy : isDeviceFailure(rc) ? OpenResult::Failed : OpenResult::Unusable;
  };

  // The first read of the file: a file that is not a database fails here.
  struct SchemaObject {
    std::string type, name, sql;
  };
  std::vector<SchemaObject> objects;
  sqlite3_stmt* st = nullptr;
  int rc = sqlite3_prepare_v2(db_, "SELECT type, name, sql FROM sqlite_schema", -1, &st, nullptr);
  while (rc == SQLITE_OK && (rc = sqlite3_step(st)) == SQLITE_ROW) {
    objects.push_back({columnText(st, 0), columnText(st, 1), columnText(st, 2)});
    rc = SQLITE_OK;
  }
  sqlite3_finalize(st);
  if (rc != SQLITE_DONE) return fail(rc);

  long long appId = 0, version = 0;
  if ((rc = queryInt(db_, "PRAGMA application_id", appId)) != SQLITE_OK) return fail(rc);
  if ((rc = queryInt(db_, "PRAGMA user_version", version)) != SQLITE_OK) return fail(rc);

  if (objects.empty() && appId == 0 && version == 0) {
    // A new (or empty) file: lay down the schema in one transaction.
    std::string sql = std::string("BEGIN IMMEDIATE; ") + kCreateTable + "; PRAGMA application_id = " +
                      std::to_string(kApplicationId) + "; PRAGMA user_version = " +
                      std::to_string(kSchemaVersion) + "; COMMIT;";
    rc = sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) {
      OpenResult r = fail(rc);
      if (!sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
      return r;
    }
    return OpenResult::Ok;
  }

  // The preferences table exactly; beside it only plain tables and indexes (no views or
  // triggers: the file is data, never code), and those only from version 2 on.
  bool schemaOk = appId == kApplicationId && (version == 1 || version == kSchemaVersion);
  int prefsObjects = 0;
  for (const auto& o : objects) {
    bool table = o.type == "table" && o.name == "prefs" && o.sql == kCreateTable;
    bool keyIndex = o.type == "index" && o.name == "sqlite_autoindex_prefs_1";
    bool appOwn = version == kSchemaVersion && (o.type == "table" || o.type == "index") &&
                  o.name.rfind("prefs", 0) != 0 && o.name.rfind("sqlite_autoindex_prefs", 0) != 0;
    if (table || keyIndex) ++prefsObjects;
    schemaOk = schemaOk && (table || keyIndex || appOwn);
  }
  schemaOk = schemaOk && prefsObjects == 2;
  if (!schemaOk) {
    reason = "not a preferences file";
    return OpenResult::Unusable;
  }

  st = nullptr;
  rc = sqlite3_prepare_v2(db_, "PRAGMA integrity_check", -1, &st, nullptr);
  std::string check;
  if (rc == SQLITE_OK && (rc = sqlite3_step(st)) == SQLITE_ROW) {
    check = columnText(st, 0);
    rc = SQLITE_OK;
  }
  sqlite3_finalize(st);
  if (rc != SQLITE_OK) return fail(rc);
  if (check != "ok") {
    reason = "integrity check failed: " + check.substr(0, 200);
    return OpenResult::Unusable;
  }

  st = nullptr;
  rc = sqlite3_prepare_v2(db_, "SELECT key, value FROM prefs", -1, &st, nullptr);
  bool valuesOk = true;
  while (rc == SQLITE_OK && (rc = sqlite3_step(st)) == SQLITE_ROW) {
    rc = SQLITE_OK;
    if (sqlite3_column_type(st, 0) != SQLITE_TEXT) {
      valuesOk = false;
      break;
    }
    std::string key = columnText(st, 0);
    switch (sqlite3_column_type(st, 1)) {
      case SQLITE_INTEGER: {
        sqlite3_int64 v = sqlite3_column_int64(st, 1);
        if (v < std::numeric_limits<int>::min() || v > std::numeric_limits<int>::max()) valuesOk = false;
        else loaded.emplace(std::move(key), static_cast<int>(v));
        break;
      }
      case SQLITE_TEXT:
        loaded.emplace(std::move(key), columnText(st, 1));
        break;
      default:
        valuesOk = false;
    }
    if (!valuesOk) break;
  }
  sqlite3_finalize(st);
  if (!valuesOk) {
    reason = "a stored value is neither a 32-bit integer nor a text";
    return OpenResult::Unusable;
  }
  if (rc != SQLITE_DONE) return fail(rc);
  if (version == 1) {
    // The migration keeps every value: the table is unchanged, only the version moves.
    // A file that cannot take the change now (read-only, locked) still opens; it is tried again next time.
    rc = sqlite3_exec(db_, ("PRAGMA user_version = " + std::to_string(kSchemaVersion)).c_str(), nullptr, nullptr, nullptr);
    if (rc != SQLITE_OK) log_.warning("Preferences file " + path_ + ": could not record the new layout (" + errorText(db_, rc) + ")");
  }
  return OpenResult::Ok;
}

bool PrefsStore::prepareStatements() {
  const char* upsert =
      "INSERT INTO prefs (key, value) VALUES (?1, ?2) ON CONFLICT (key) DO UPDATE SET value = excluded.value";
  return sqlite3_prepare_v2(db_, upsert, -1, &upsert_, nullptr) == SQLITE_OK &&
         sqlite3_prepare_v2(db_, "DELETE FROM prefs", -1, &clear_, nullptr) == SQLITE_OK;
}

bool PrefsStore::moveAside(std::string& asidePath, std::string& reason) {
  std::string base = path_ + ".corrupt-" + std::to_string(static_cast<long long>(std::time(nullptr)));
  asidePath = base;
  for (int n = 2; pathExists(asidePath); ++n) asidePath = base + "-" + std::to_string(n);
  if (std::rename(path_.c_str(), asidePath.c_str()) != 0) {
    reason = std::strerror(errno);
    return false;
  }
  // A journal left beside the old file belongs to it: SQLite would replay it into the new file.
  for (const char* suffix : {"-journal", "-wal", "-shm"}) {
    std::string side = path_ + suffix;
    if (pathExists(side)) std::rename(side.c_str(), (asidePath + suffix).c_str());
  }
  return true;
}

int PrefsStore::getInt(const std::string& key, int defaultValue) const {
  auto it = values_.find(key);
  if (it == values_.end()) return defaultValue;
  const int* v = std::get_if<int>(&it->second);
  return v ? *v : defaultValue;
}

std::string PrefsStore::getText(const std::string& key, const std::string& defaultValue) const {
  auto it = values_.find(key);
  if (it == values_.end()) return defaultValue;
  const std::string* v = std::get_if<std::string>(&it->second);
  return v ? *v : defaultValue;
}

bool PrefsStore::has(const std::string& key) const { return values_.find(key) != values_.end(); }

void PrefsStore::setInt(const std::string& key, int value) { write(key, value); }

void PrefsStore::setText(const std::string& key, const std::string& value) { write(key, value); }

void PrefsStore::write(const std::string& key, Value value) {
  auto it = values_.find(key);
  if (it != values_.end() && it->second == value && !fileBehind_) return;
  auto& stored = values_.insert_or_assign(key, std::move(value)).first->second;
  if (!db_ || readOnly_) return;
  bool ok = fileBehind_ ? saveAll() : saveOne(key, stored);
  if (ok) fileBehind_ = false;
  else writeFailed();
}

void PrefsStore::deleteAll() {
  bool hadValues = !values_.empty();
  values_.clear();
  if (!db_ || readOnly_ || (!hadValues && !fileBehind_)) return;
  bool ok;
  if (fileBehind_) {
    ok = saveAll();
  } else {
    ok = sqlite3_step(clear_) == SQLITE_DONE;
    if (!ok) noteError();
    sqlite3_reset(clear_);
  }
  if (ok) fileBehind_ = false;
  else writeFailed();
}

void PrefsStore::noteError() {
  lastCode_ = sqlite3_extended_errcode(db_);
  lastMessage_ = sqlite3_errmsg(db_);
}

bool PrefsStore::saveOne(const std::string& key, const Value& value) {
  sqlite3_bind_text64(upsert_, 1, key.data(), key.size(), SQLITE_STATIC, SQLITE_UTF8);
  if (const int* i = std::get_if<int>(&value)) {
    sqlite3_bind_int(upsert_, 2, *i);
  } else {
    const auto& text = std::get<std::string>(value);
    sqlite3_bind_text64(upsert_, 2, text.data(), text.size(), SQLITE_STATIC, SQLITE_UTF8);
  }
  bool ok = sqlite3_step(upsert_) == SQLITE_DONE;
  if (!ok) noteError();
  sqlite3_reset(upsert_);
  sqlite3_clear_bindings(upsert_);
  return ok;
}

// Rewrites the whole file from memory in one transaction.
bool PrefsStore::saveAll() {
  bool ok = sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK;
  if (!ok) {
    noteError();
    return false;
  }
  ok = sqlite3_step(clear_) == SQLITE_DONE;
  if (!ok) noteError();
  sqlite3_reset(clear_);
  for (auto it = values_.begin(); ok && it != values_.end(); ++it) ok = saveOne(it->first, it->second);
  if (ok) {
    ok = sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    if (!ok) noteError();
  }
  if (!ok && !sqlite3_get_autocommit(db_)) sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
  return ok;
}

void PrefsStore::writeFailed() {
  fileBehind_ = true;
  if (lastCode_ != SQLITE_READONLY_DBMOVED) {
    log_.error("Preferences: could not save to " + path_ + " (" + lastMessage_ + ")");
    return;
  }
  // The file was removed or renamed while open. A new file at the path gets every value in memory.
  closeDb();
  if (pathExists(path_)) {
    log_.error("Preferences file " + path_ + " was replaced while open; keeping preferences in memory only");
    return;
  }
  Values ignored;
  std::string reason;
  if (openFile(path_, ignored, reason) != OpenResult::Ok) {
    log_.error("Preferences file " + path_ + " was removed while open and cannot be recreated (" + reason +
               "); keeping preferences in memory only");
    return;
  }
  if (!saveAll()) {
    log_.error("Preferences file " + path_ + " was removed while open; could not save to the new file (" +
               lastMessage_ + ")");
    return;
  }
  fileBehind_ = false;
  log_.error("Preferences file " + path_ + " was removed while open; recreated it from memory");
}

}  // namespace engine
