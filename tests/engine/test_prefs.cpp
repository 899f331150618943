/*
 * Exercises the preference store against real SQLite files in a temporary folder: ordinary values,
 * odd texts, an older layout, unusable files, and writes that fail. The usual pattern is to write
 * through one store, destroy it, and read through a second one, so the result comes from the file
 * and not from memory. Stores made within a test share the fixture's log, so error counts add up
 * until the lines are cleared. Tests that loop over cases empty the folder themselves, because the
 * fixture is set up once per test. The file size limit and signal handling changed here belong to
 * the whole process, so a lowered limit must be raised again before later steps write.
 */
#include "engine/Prefs.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <climits>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

// Binary mode keeps the bytes exact for comparison. A file that cannot be opened reads as an empty
// string, not as a failure.
std::string readBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// The temporary stream closes at the end of the statement, so the bytes are written out before the
// caller opens the file. A failed write is not reported.
void writeBytes(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

class PrefsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X's in place, so this must be a writable array and not a pointer to a
    // literal.
    char tmpl[] = "/tmp/pounceo-prefs-XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    path_ = (dir_ / "prefs.sqlite").string();
    log_.setEcho(false);
    log_.setCapture(true);
  }
  void TearDown() override {
    // A test may end while its folder is still read-only; without write permission the entries in
    // it could not be removed.
    fs::permissions(dir_, fs::perms::owner_all);
    fs::remove_all(dir_);
  }

  // A new store on the same file, as after a process restart.
  std::unique_ptr<engine::PrefsStore> reopen() {
    // The result of open() is dropped, so the caller gets a store even when opening failed and has
    // to ask isPersistent() or savesChanges().
    auto store = std::make_unique<engine::PrefsStore>(log_);
    store->open(path_);
    return store;
  }

  size_t errorLines() const {
    size_t n = 0;
    // The comparison adds 1 for an error line and 0 for another level.
    for (const auto& l : log_.lines()) n += l.level == engine::LogLevel::Error;
    return n;
  }

  std::vector<fs::path> asideFiles() const {
    std::vector<fs::path> out;
    for (const auto& e : fs::directory_iterator(dir_)) {
      std::string name = e.path().filename().string();
      // rfind with position 0 tests for a prefix. Names containing "-journal" are left out, so a
      // journal moved along with its database does not count as a second file set aside.
      if (name.rfind("prefs.sqlite.corrupt-", 0) == 0 && name.find("-journal") == std::string::npos)
        out.push_back(e.path());
    }
    return out;
  }

  fs::path dir_;
  // A test may point this elsewhere before opening; reopen() follows it.
  std::string path_;
  engine::Log log_;
};

// The inner block destroys the first store before the second opens the file. "retyped" is written
// as 5 and then as text, so the last write must decide the type as well as the value.
TEST_F(PrefsTest, ValuesSurviveRestartWithTheirTypes) {
  {
    engine::PrefsStore store(log_);
    ASSERT_TRUE(store.open(path_));
    EXPECT_EQ(store.path(), path_);
    store.setInt("coins", 49);
    store.setInt("min", INT_MIN);
    store.setInt("max", INT_MAX);
    store.setText("user_name", "Мурзик");
    store.setInt("retyped", 5);
    store.setText("retyped", "now text");
    store.setText("user_id", "old");
    store.setText("user_id", "abc123");
  }
  auto store = reopen();
  EXPECT_TRUE(store->isPersistent());
  EXPECT_EQ(store->getInt("coins", -1), 49);
  EXPECT_EQ(store->getInt("min", 0), INT_MIN);
  EXPECT_EQ(store->getInt("max", 0), INT_MAX);
  EXPECT_EQ(store->getText("user_name", ""), "Мурзик");
  EXPECT_EQ(store->getText("retyped", ""), "now text");
  EXPECT_EQ(store->getText("user_id", ""), "abc123");

  // The other type, or an absent key, reads as the default; has() sees any stored key.
  EXPECT_EQ(store->getText("coins", "dflt"), "dflt");
  EXPECT_EQ(store->getInt("retyped", 7), 7);
  EXPECT_EQ(store->getInt("absent", 1), 1);
  EXPECT_EQ(store->getText("absent", "x"), "x");
  EXPECT_TRUE(store->has("coins"));
  EXPECT_TRUE(store->has("retyped"));
  EXPECT_FALSE(store->has("absent"));
  EXPECT_EQ(errorLines(), 0u);
}

// The write after deleteAll() checks order too: the second store must find coins at 0, neither the
// earlier 10 nor the default -1, and no user_id.
TEST_F(PrefsTest, DeleteAllIsStoredAndStoreStaysUsable) {
  {
    auto store = reopen();
    store->setInt("coins", 10);
    store->setText("user_id", "abc");
    store->deleteAll();
    EXPECT_FALSE(store->has("coins"));
    EXPECT_FALSE(store->has("user_id"));
    store->setInt("coins", 0);
  }
  auto store = reopen();
  EXPECT_FALSE(store->has("user_id"));
  EXPECT_TRUE(store->has("coins"));
  EXPECT_EQ(store->getInt("coins", -1), 0);
}

TEST_F(PrefsTest, OddKeysAndTextsRoundTrip) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"quote'key", "it's \"quoted\""},
      {"x'); DROP TABLE prefs; --", "'; DELETE FROM prefs; --"},
      {"😺 emoji", "🐭🧀"},
      {"", "empty key"},
      {"empty text", ""},
      {"nul\0inside"s, "a\0b"s},
      {"big", std::string(100 * 1024, 'z') + "end"},
      {"%s%n", "\\n\n\r\t"},
      {"\xff\xfe not utf-8", "\xc3"},
  };
  {
    auto store = reopen();
    for (const auto& [k, v] : cases) store->setText(k, v);
    // A plain write after the odd ones shows that none of them, such as the key holding DROP
    // TABLE, harmed the table.
    store->setInt("after", 1);
  }
  auto store = reopen();
  for (const auto& [k, v] : cases) {
    SCOPED_TRACE(k);
    EXPECT_TRUE(store->has(k));
    // The default differs from every value in the list, so a stored empty text cannot pass for a
    // missing key.
    EXPECT_EQ(store->getText(k, "<missing>"), v);
  }
  EXPECT_EQ(store->getInt("after", 0), 1);
  // The key "nul\0inside" would be found under "nul" if it were cut at its zero byte.
  EXPECT_FALSE(store->has("nul"));
  EXPECT_EQ(errorLines(), 0u);
}

// make() gets the database path in a freshly emptied folder and must leave a file there that the
// store cannot use.
struct CorruptCase {
  const char* name;
  std::function<void(const std::string& path)> make;
};

// The layout every earlier release wrote: the preferences table alone, schema version 1.
void writeVersionOneFile(const std::string& p, const char* inserts) {
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(p.c_str(), &db), SQLITE_OK);
  // The caller's text runs in the same call after the table exists, so it may be any SQL: rows in
  // one test, an extra table in another.
  const std::string sql = std::string("CREATE TABLE prefs (key TEXT PRIMARY KEY NOT NULL, value NOT NULL);"
                                      "PRAGMA application_id = 1349674342; PRAGMA user_version = 1;") + inserts;
  EXPECT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
  sqlite3_close(db);
}

// Reads through a connection of its own, so it also works while a store has the file open. It
// gives -1 when no row comes back, which differs from SQLite's default version of 0.
long long userVersion(const std::string& p) {
  sqlite3* db = nullptr;
  sqlite3_open(p.c_str(), &db);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &st, nullptr);
  long long v = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
  sqlite3_finalize(st);
  sqlite3_close(db);
  return v;
}

TEST_F(PrefsTest, AnOlderFileOpensWithEveryValueAndTakesTheApplicationsOwnTables) {
  writeVersionOneFile(path_,
                      "INSERT INTO prefs VALUES ('coins', 1234), ('vibration', 1), ('user_id', 'abcdefghijklmno'),"
                      "('user_name', 'Мурка \"the cat\"'), ('min', -2147483648), ('max', 2147483647), ('empty', ''),"
                      "('gdpr_consent', 0);");
  auto store = reopen();
  EXPECT_TRUE(store->isPersistent());
  // The message after << is evaluated only when the check fails, so front() is never called on an
  // empty list.
  EXPECT_TRUE(log_.lines().empty()) << log_.lines().front().text;
  EXPECT_EQ(store->getInt("coins", -1), 1234);
  EXPECT_EQ(store->getInt("vibration", -1), 1);
  EXPECT_EQ(store->getText("user_id", ""), "abcdefghijklmno");
  EXPECT_EQ(store->getText("user_name", ""), "Мурка \"the cat\"");
  EXPECT_EQ(store->getInt("min", 0), INT_MIN);
  EXPECT_EQ(store->getInt("max", 0), INT_MAX);
  EXPECT_TRUE(store->has("empty"));
  EXPECT_EQ(store->getText("empty", "x"), "");
  EXPECT_EQ(store->getInt("gdpr_consent", -1), 0);
  // The file was written as version 1 and nothing has been set yet, so opening alone raised it to
  // 2.
  EXPECT_EQ(userVersion(path_), 2);

  // The application's own table and index in the same file; both stay through a restart.
  ASSERT_NE(store->database(), nullptr);
  // At version 2 further tables are accepted on the next open, while a version 1 file with an
  // extra table is expected to be moved aside.
  ASSERT_EQ(sqlite3_exec(store->database(),
                         "CREATE TABLE rounds (id INTEGER PRIMARY KEY, catches INTEGER); CREATE INDEX rounds_c ON rounds (catches);"
                         "INSERT INTO rounds (catches) VALUES (7);",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  store->setInt("coins", 1300);
  // Closes the old store first. Assigning reopen() directly would open the new store while the old
  // one still held the file.
  store.reset();
  store = reopen();
  EXPECT_TRUE(log_.lines().empty()) << log_.lines().front().text;
  EXPECT_EQ(store->getInt("coins", -1), 1300);
  EXPECT_EQ(store->getText("user_name", ""), "Мурка \"the cat\"");
  sqlite3_stmt* st = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(store->database(), "SELECT catches FROM rounds", -1, &st, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(st, 0), 7);
  sqlite3_finalize(st);
  // Clearing the preferences leaves the application's tables alone.
  store->deleteAll();
  ASSERT_EQ(sqlite3_prepare_v2(store->database(), "SELECT count(*) FROM rounds", -1, &st, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(st, 0), 1);
  sqlite3_finalize(st);
}

TEST_F(PrefsTest, UnusableFileIsMovedAsideUntouchedAndStoreStartsFresh) {
  // The explicit length 16 keeps the zero byte after the 15 characters of the SQLite signature;
  // with "xx" the file is 18 bytes, shorter than the 100-byte header.
  const std::vector<CorruptCase> cases = {
      {"not a database", [](const std::string& p) { writeBytes(p, "this is not SQLite at all\n"); }},
      {"truncated header", [](const std::string& p) { writeBytes(p, std::string("SQLite format 3\0", 16) + "xx"); }},
      {"another program's database",
       [](const std::string& p) {
         sqlite3* db = nullptr;
         sqlite3_open(p.c_str(), &db);
         // This is a healthy SQLite file, so being readable must not be enough for the store to
         // adopt it.
         sqlite3_exec(db, "CREATE TABLE users (id INTEGER, name TEXT); INSERT INTO users VALUES (1, 'a');", nullptr,
                      nullptr, nullptr);
         sqlite3_close(db);
       }},
      {"an older file with a table that file never had",
       [](const std::string& p) { writeVersionOneFile(p, "CREATE TABLE extra (x);"); }},
      {"a trigger beside the preferences",
       [this](const std::string& p) {
         // Creates an ordinary store file and closes it at once, so only what is added below can
         // make it unusable.
         reopen().reset();
         sqlite3* db = nullptr;
         sqlite3_open(p.c_str(), &db);
         ASSERT_EQ(sqlite3_exec(db, "CREATE TABLE t (x); CREATE TRIGGER tr AFTER INSERT ON t BEGIN DELETE FROM prefs; END;",
                                nullptr, nullptr, nullptr),
                   SQLITE_OK);
         sqlite3_close(db);
       }},
      {"damaged page",
       [this](const std::string& p) {
         {
           auto store = reopen();
           for (int i = 0; i < 300; ++i) store->setText("k" + std::to_string(i), std::string(200, 'v'));
         }
         std::string bytes = readBytes(p);
         // 300 texts of 200 bytes come to 60,000, well over the 12,288 required here, so offset
         // 4096 lies inside the file.
         ASSERT_GT(bytes.size(), 3 * 4096u);
         bytes.replace(4096, 16, std::string(16, '\xff'));  // header of the table's b-tree page
         writeBytes(p, bytes);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    c.make(path_);
    // Written after make(), because some cases open the database themselves and would otherwise
    // meet this journal.
    writeBytes(path_ + "-journal", "stale journal");
    const std::string original = readBytes(path_);
    log_.clearLines();

    auto store = reopen();
    EXPECT_TRUE(store->isPersistent());
    // This must stop the test on failure, since the next line takes the last log line and needs
    // one to exist.
    ASSERT_EQ(errorLines(), 1u);
    EXPECT_NE(log_.lines().back().text.find(path_), std::string::npos) << log_.lines().back().text;

    auto aside = asideFiles();
    ASSERT_EQ(aside.size(), 1u);
    EXPECT_EQ(readBytes(aside[0]), original);
    // A journal left by the old file is never replayed into the new one.
    EXPECT_FALSE(fs::exists(path_ + "-journal"));

    store->setInt("coins", 3);
    store.reset();
    store = reopen();
    EXPECT_EQ(store->getInt("coins", -1), 3);
    // Still the one error from the first open: the fresh file is accepted without complaint.
    EXPECT_EQ(errorLines(), 1u);
  }
}

TEST_F(PrefsTest, MissingFolderKeepsValuesInMemoryOnly) {
  path_ = (dir_ / "no" / "such" / "prefs.sqlite").string();
  engine::PrefsStore store(log_);
  EXPECT_FALSE(store.open(path_));
  EXPECT_FALSE(store.isPersistent());
  EXPECT_FALSE(store.savesChanges());
  EXPECT_EQ(errorLines(), 1u);
  EXPECT_TRUE(log_.contains(path_));
  store.setInt("coins", 4);
  EXPECT_EQ(store.getInt("coins", 0), 4);
}

// restore() runs only after breakWrites() returned true, and has to undo the whole effect before
// the next case.
struct WriteFailure {
  const char* name;
  std::function<bool(const fs::path& dir)> breakWrites;  // false: cannot simulate here
  std::function<void(const fs::path& dir)> restore;
};

TEST_F(PrefsTest, FailedWritesKeepEarlierValuesAndAreSavedLater) {
  const std::vector<WriteFailure> cases = {
      {"disk full (file size limit)",
       [](const fs::path&) {
         // By default this signal ends the process when a write passes the limit. Ignored, it lets
         // the write fail with an error the store can handle.
         std::signal(SIGXFSZ, SIG_IGN);
         rlimit lim{};
         getrlimit(RLIMIT_FSIZE, &lim);
         // Only the soft limit is lowered, so restore() may raise it to the hard limit without
         // special rights.
         lim.rlim_cur = 1024;  // the journal cannot take one page
         return setrlimit(RLIMIT_FSIZE, &lim) == 0;
       },
       [](const fs::path&) {
         rlimit lim{};
         getrlimit(RLIMIT_FSIZE, &lim);
         lim.rlim_cur = lim.rlim_max;
         setrlimit(RLIMIT_FSIZE, &lim);
       }},
      {"read-only folder",
       [](const fs::path& dir) {
         if (geteuid() == 0) return false;  // root writes anyway
         // Files can still be listed and opened, but no new one, such as a journal, can be created
         // in the folder.
         fs::permissions(dir, fs::perms::owner_read | fs::perms::owner_exec);
         return true;
       },
       [](const fs::path& dir) { fs::permissions(dir, fs::perms::owner_all); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    log_.clearLines();
    auto store = reopen();
    store->setInt("coins", 10);
    store->setText("user_id", "id-1");
    EXPECT_TRUE(store->savesChanges());

    if (!c.breakWrites(dir_)) continue;
    // These four changes reach memory only. The file must keep coins 10 and id-1, while memory
    // ends with just user_id as id-2.
    store->setInt("coins", 20);
    store->setText("user_name", std::string(10000, 'n'));
    store->deleteAll();
    store->setText("user_id", "id-2");
    EXPECT_FALSE(store->savesChanges());
    c.restore(dir_);

    EXPECT_GE(errorLines(), 1u);
    EXPECT_TRUE(log_.contains("could not save to " + path_));
    EXPECT_EQ(store->getText("user_id", ""), "id-2");  // memory has the latest write
    {
      // Opened after restore(), so the old values it finds show what the failed writes left in the
      // file, not a failed open.
      auto meanwhile = reopen();
      EXPECT_EQ(meanwhile->getInt("coins", -1), 10);
      EXPECT_EQ(meanwhile->getText("user_id", ""), "id-1");
      EXPECT_FALSE(meanwhile->has("user_name"));
    }
    // Once writing works again, the next write brings the file up to what memory holds.
    store->setInt("vibration", 1);
    EXPECT_TRUE(store->savesChanges());
    store.reset();
    auto after = reopen();
    // The missing coins show that the earlier deleteAll() was saved as well, not just the key
    // written last.
    EXPECT_FALSE(after->has("coins"));
    EXPECT_EQ(after->getText("user_id", ""), "id-2");
    EXPECT_EQ(after->getInt("vibration", 0), 1);
  }
}

// A full disk (here a file size limit of 0) on a start: nothing in the file is damaged, so
// nothing is moved aside as ".corrupt"; a file the failed start made itself is removed again.
TEST_F(PrefsTest, FullDiskAtOpenMovesNothingAsideAndLeavesNoEmptyFile) {
  struct Case {
    const char* name;
    bool emptyFileBefore;  // an empty file from an earlier start that could not write either
  };
  for (const Case& c : {Case{"very first start", false}, Case{"empty file left before", true}}) {
    SCOPED_TRACE(c.name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    if (c.emptyFileBefore) writeBytes(path_, "");
    log_.clearLines();

    std::signal(SIGXFSZ, SIG_IGN);
    rlimit lim{};
    getrlimit(RLIMIT_FSIZE, &lim);
    lim.rlim_cur = 0;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &lim), 0);
    auto store = reopen();
    // Raised before the checks, because the limit covers every file this process writes.
    lim.rlim_cur = lim.rlim_max;
    setrlimit(RLIMIT_FSIZE, &lim);

    EXPECT_FALSE(store->isPersistent());
    EXPECT_FALSE(store->savesChanges());
    EXPECT_EQ(errorLines(), 1u);
    EXPECT_TRUE(asideFiles().empty());
    // A file made by the failed start must be gone, but the empty one that was there before must
    // stay.
    EXPECT_EQ(fs::exists(path_), c.emptyFileBefore);
    EXPECT_FALSE(fs::exists(path_ + "-journal"));
    store->setInt("coins", 5);  // the game plays on, in memory
    EXPECT_EQ(store->getInt("coins", 0), 5);
    store.reset();

    // With room again, the next start makes the file.
    store = reopen();
    EXPECT_TRUE(store->savesChanges());
    store->setInt("coins", 6);
    store.reset();
    // Finds 6: the 5 was set in a store without a file and went with it.
    EXPECT_EQ(reopen()->getInt("coins", 0), 6);
    EXPECT_TRUE(asideFiles().empty());
  }
}

TEST_F(PrefsTest, FileRemovedWhileOpenIsRecreatedFromMemory) {
  auto store = reopen();
  store->setInt("coins", 10);
  store->setText("user_id", "abc");
  // Unlinking an open file succeeds here and leaves the store's handle on a file without a name.
  // The next write must notice this and save all three values, not only its own.
  fs::remove(path_);
  store->setInt("vibration", 1);
  EXPECT_TRUE(log_.contains("was removed while open"));
  store.reset();

  auto after = reopen();
  EXPECT_EQ(after->getInt("coins", 0), 10);
  EXPECT_EQ(after->getText("user_id", ""), "abc");
  EXPECT_EQ(after->getInt("vibration", 0), 1);
}

}  // namespace
