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

  // Opens (or creates) the file and loads every value. A file that is not a sound preferences
  // file is renamed to "<path>.corrupt-<unix time>" and a fresh one is started; one the device
  // cannot read or write now (a full disk, an I/O error) is left as it is, and a new file that
  // could not be set up is removed again. False when the store ends up memory-only (nothing
  // will be saved); the error is in the log. A file that opens but cannot be written (read-only,
  // or in a folder that is) keeps its values readable and changes in memory only.
  bool open(const std::string& path);
  // Closes the file; values stay readable in memory and later writes are not saved.
  void close();
  // True while writes go to a file.
  bool isPersistent() const { return db_ != nullptr; }
  // True while changes reach the file: it is open, writable, and no write has failed since the
  // last one that went through.
  bool savesChanges() const { return db_ != nullptr && !readOnly_ && !fileBehind_; }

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
  // Unusable: the file is not ours or damaged. Failed: the device let us down (full, I/O error,
  // cannot open); the file may be fine.
  enum class OpenResult { Ok, Unusable, Busy, Failed };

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
  // The file or its folder cannot be written: values change in memory only.
  bool readOnly_ = false;
  // The last failed write's SQLite error, kept for the log line.
  int lastCode_ = 0;
  std::string lastMessage_;
};

}  // namespace engine
