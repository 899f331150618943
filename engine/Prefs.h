#pragma once
// Persistent preferences: int and text values by key in one SQLite file.
// Reads come from an in-memory copy; every write is committed (and synced) to the file before it
// returns, so an acknowledged value survives a kill or a power cut.
#include <map>
#include <string>
#include <variant>

#include "engine/Log.h"

struct sqlite3;
struct sqlite3_stmt;

namespace engine {

class PrefsStore {
 public:
  explicit PrefsStore(Log& log);
  ~PrefsStore();
  PrefsStore(const PrefsStore&) = delete;
  PrefsStore& operator=(const PrefsStore&) = delete;

  // Opens (or creates) the file and loads every value. An unusable file is renamed to
  // "<path>.corrupt-<unix time>" and a fresh one is started. False when the store ends up
  // memory-only (nothing will be saved); the error is in the log.
  bool open(const std::string& path);
  // Closes the file; values stay readable in memory and later writes are not saved.
  void close();
  // True while writes go to a file.
  bool isPersistent() const { return db_ != nullptr; }

  int getInt(const std::string& key, int defaultValue) const;
  void setInt(const std::string& key, int value);
  std::string getText(const std::string& key, const std::string& defaultValue) const;
  void setText(const std::string& key, const std::string& value);
  bool has(const std::string& key) const;
  void deleteAll();
  const std::string& path() const { return path_; }
  // The open file, for the application's own tables beside the preferences (same file, same
  // durability: every statement outside a transaction is on disk when it returns). Null while
  // the store is memory-only. Ask again for each use: the store may reopen the file.
  sqlite3* database() const { return db_; }

 private:
  using Value = std::variant<int, std::string>;
  using Values = std::map<std::string, Value, std::less<>>;
  enum class OpenResult { Ok, Unusable, Busy };

  OpenResult openFile(const std::string& path, Values& loaded, std::string& reason);
  OpenResult checkAndLoad(Values& loaded, std::string& reason);
  bool prepareStatements();
  void closeDb();
  bool moveAside(std::string& asidePath, std::string& reason);
  void write(const std::string& key, Value value);
  bool saveOne(const std::string& key, const Value& value);
  bool saveAll();
  void noteError();
  void writeFailed();

  Log& log_;
  std::string path_;
  Values values_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* upsert_ = nullptr;
  sqlite3_stmt* clear_ = nullptr;
  // Set after a failed write: the file lags behind memory, so the next write rewrites everything.
  bool fileBehind_ = false;
  // The last failed write's SQLite error, kept for the log line.
  int lastCode_ = 0;
  std::string lastMessage_;
};

}  // namespace engine
