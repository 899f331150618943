// The reference server, driven over real HTTP on an ephemeral port with a real SQLite file
// and a small content folder in a temporary directory. The competition tests run again
// against a real PostgreSQL database when POUNCEO_TEST_POSTGRES names a cluster's address
// (scripts/test.sh starts a throwaway one), each test in a database of its own.
#include <httplib.h>
#include <libpq-fe.h>
#include <netinet/in.h>
#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "server/Cli.h"
#include "server/Server.h"
#include "tests/support/Images.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// A 1x1 PNG header is enough for the size reader; the rest of the bytes are not checked.
std::string pngBytes(uint32_t w, uint32_t h) {
  // The explicit length of 16 matters because the literal holds NUL bytes: built without it, the
  // string would stop after the eight signature bytes. The 16 bytes are the signature, the chunk
  // length and the chunk name, so the width that follows starts at offset 16 and the height at
  // offset 20, where pngHeaderSize reads them.
  std::string s("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  for (uint32_t v : {w, h}) {
    // PNG stores sizes with the most significant byte first, so the shifts run 24, 16, 8, 0. A
    // width of 300 (0x12c) is written as 00 00 01 2c.
    for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((v >> shift) & 0xff);
  }
  // Closes the IHDR fields after width and height. The length of 5 is given for the same reason as
  // above, since the last three bytes are NUL. No checksum and no pixel data follow, so these
  // bytes suit code that reads the size but not code that decodes the image.
  return s + std::string("\x08\x06\0\0\0", 5);
}

// Creates the missing parent folders first, because an ofstream does not make them. An existing
// file is truncated and replaced, which the tests use to edit a catalogue while a server runs. The
// temporary stream closes at the end of its statement, so the whole content is written out before
// the caller goes on.
void writeFile(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// A plain TCP connection to the server, for requests no HTTP client would send.
class RawConnection {
 public:
  // Connects in the constructor, where gtest's ASSERT macros cannot be used since they return from
  // the function. The outcome is therefore kept in connected_ for the test to check.
  explicit RawConnection(int port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  // The object owns the descriptor. Copying is deleted because two copies would close the same
  // number twice, and the second close could hit a descriptor opened in between.
  ~RawConnection() { ::close(fd_); }
  RawConnection(const RawConnection&) = delete;
  RawConnection& operator=(const RawConnection&) = delete;

  bool connected() const { return connected_; }
  // False once the server has closed the connection.
  bool send(const std::string& bytes) {
    // MSG_NOSIGNAL turns a write to a closed connection into an error return. Without it the
    // process would get SIGPIPE, and by default that ends the whole test run. A short write counts
    // as a failure too, and an empty string counts as sent, since 0 equals 0.
    return ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(bytes.size());
  }
  // What arrives until the server closes the connection or nothing comes for the wait.
  std::string receive(int waitMs) {
    // Splits the wait into seconds and microseconds: 2300 ms becomes 2 s and 300000 µs. The limit
    // applies to each recv call and not to the total, so a peer that keeps sending extends it. A
    // wait of 0 would switch the time-out off and block until data or a close arrives.
    timeval tv{waitMs / 1000, (waitMs % 1000) * 1000};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    std::string got;
    char buf[4096];
    ssize_t n;
    while ((n = ::recv(fd_, buf, sizeof buf, 0)) > 0) got.append(buf, static_cast<size_t>(n));
    // A result of 0 is an orderly close. A reset counts as closed as well, because a server that
    // closes with unread input typically makes the kernel send a reset instead. When the wait
    // merely runs out, recv fails with another errno and this stays false. Each receive overwrites
    // the value.
    closed_ = n == 0 || (n < 0 && errno == ECONNRESET);
    return got;
  }
  // Reflects the last receive call. A failed send does not set it, so a test has to call receive
  // before it asks.
  bool closedByServer() const { return closed_; }

 private:
  int fd_ = -1;
  bool connected_ = false;
  bool closed_ = false;
};

// Gives each test a folder and a data file path of its own. The server is not started by SetUp: a
// test calls start itself, so it can first prepare files or tables and choose the configuration.
class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // A parameterised test's name holds a '/', which would make a nested folder and leave its
    // parent behind.
    std::string name = info->name();
    std::replace(name.begin(), name.end(), '/', '_');
    // The process id separates parallel runs of the test binary and the test name separates tests
    // within one run. Anything left by an earlier run that had the same id is deleted before the
    // folder is made afresh.
    dir_ = fs::temp_directory_path() / ("pounceo_server_" + std::to_string(::getpid()) + "_" + name);
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    // Only a path so far; nothing is created here. A test may therefore put a database of its own
    // there before start.
    data_ = (dir_ / "data.sqlite").string();
  }
  void TearDown() override {
    // The order matters. The log callback holds this fixture and uses logMutex_ and log_, which
    // are declared after server_ and so would be destroyed before it. Resetting the server here
    // ends it while they still exist, and before its data file is deleted from under it.
    client_.reset();
    server_.reset();
    fs::remove_all(dir_);
  }

  // Can be called again in the same test to restart with other settings. The data file stays, so
  // players and scores carry over, and so do the log lines already collected. A test that restarts
  // resets server_ first, because the assignment below would otherwise build the new server while
  // the old one still exists.
  void start(std::optional<fs::path> content = std::nullopt, server::CatalogueOptions catalogue = {},
             const std::function<void(server::ServerConfig&)>& adjust = {}) {
    server::ServerConfig config;
    config.dataFile = data_;
    config.catalogue = catalogue;
    if (content) config.contentDir = content->string();
    // Runs after the data file, the catalogue and the content folder are set, so a test can change
    // any of them. The log callback is assigned afterwards and would replace one set here.
    if (adjust) adjust(config);
    // The server runs in the background, so lines can arrive while the test thread is reading
    // log_; the mutex covers both sides. The line is copied into a std::string because a
    // string_view does not own its characters.
    config.log = [this](std::string_view line) {
      std::lock_guard lock(logMutex_);
      log_.emplace_back(line);
    };
    server_ = std::make_unique<server::Server>(config);
    std::string error;
    // A failed ASSERT returns from start alone, not from the test that called it. The test then
    // goes on with client_ as it was before, which is null on a first start.
    ASSERT_TRUE(server_->startInBackground(error)) << error;
    ASSERT_GT(server_->port(), 0);
    // The port is asked of the running server, since the configuration names none. The client
    // connects when it sends its first request, not here, so creating it uses up none of the
    // server's connection limits.
    client_ = std::make_unique<httplib::Client>("127.0.0.1", server_->port());
  }

  // Looks for the text anywhere within a single line. The log is not cleared by a restart, so a
  // line from an earlier server in the same test matches too.
  bool logged(const std::string& text) {
    std::lock_guard lock(logMutex_);
    for (const auto& l : log_) {
      if (l.find(text) != std::string::npos) return true;
    }
    return false;
  }

  // A status of 0 means that no HTTP reply came at all. In that case the body is empty and
  // parsed() throws, which gtest reports as a failure of the test.
  struct Reply {
    int status = 0;
    std::string body;
    std::string contentType;
    json parsed() const { return json::parse(body); }
  };

  Reply get(const std::string& path) {
    auto r = client_->Get(path.c_str());
    // A transport failure becomes the default Reply with status 0, so a comparison with an
    // expected status fails cleanly instead of reading through an empty result.
    if (!r) return {};
    return {r->status, r->body, r->get_header_value("Content-Type")};
  }
  Reply post(const std::string& path, const std::string& body) {
    auto r = client_->Post(path.c_str(), body, "application/json");
    if (!r) return {};
    return {r->status, r->body, r->get_header_value("Content-Type")};
  }
  // Returns true when the player is new, the opposite of the reply's "user_exists". It expects
  // status 200, so tests of refused registrations post the request themselves. A reply without
  // that member makes at() throw and fails the test.
  bool registerPlayer(const std::string& id, const std::string& name) {
    auto r = post("/check_and_add_user", json{{"user_id", id}, {"name", name}}.dump());
    EXPECT_EQ(r.status, 200) << r.body;
    return !r.parsed().at("user_exists").get<bool>();
  }
  // For submissions that must be accepted, whether or not they improve the best score. Refused
  // ones go through post, where the test can look at the status.
  void submit(const std::string& id, int score) {
    auto r = post("/submit_score", json{{"user_id", id}, {"score", score}}.dump());
    EXPECT_EQ(r.status, 200) << r.body;
  }

  fs::path dir_;
  // The store's address, given both to the server and to the admin functions so that they work on
  // the same data. It is a SQLite path here; StoreTest replaces it with a PostgreSQL address.
  std::string data_;
  std::unique_ptr<server::Server> server_;
  std::unique_ptr<httplib::Client> client_;
  // Guards log_. It is not recursive, so a test that holds it must not call logged().
  std::mutex logMutex_;
  std::vector<std::string> log_;
};

// A fresh PostgreSQL database for one test, dropped afterwards.
class PostgresDatabase {
 public:
  // Nothing (and a reason) when no cluster is configured or it cannot be used.
  static std::unique_ptr<PostgresDatabase> make(std::string& why) {
    // An unset and an empty variable are treated alike: the caller gets a null pointer and a
    // reason, which StoreTest turns into a skipped test.
    const char* base = std::getenv("POUNCEO_TEST_POSTGRES");
    if (!base || !*base) {
      why = "POUNCEO_TEST_POSTGRES is not set (scripts/test.sh starts a cluster and sets it)";
      return nullptr;
    }
    // The process id and the counter together keep names apart between processes and between
    // tests, as in pounceo_t4242_0. They consist of lower-case letters, digits and underscores, so
    // they can stand unquoted in the SQL.
    static std::atomic<int> counter{0};
    std::string name = "pounceo_t" + std::to_string(::getpid()) + "_" + std::to_string(counter++);
    // The constructor is private, which rules out std::make_unique. Ownership is taken before the
    // database exists, so a failed CREATE also runs the destructor; its DROP has IF EXISTS for
    // that case and reports into a string of its own, leaving the caller's reason intact.
    auto db = std::unique_ptr<PostgresDatabase>(new PostgresDatabase(base, name));
    if (!db->admin("CREATE DATABASE " + name, why)) return nullptr;
    return db;
  }
  ~PostgresDatabase() {
    std::string why;
    // FORCE ends sessions still connected to the database, which would otherwise make the DROP
    // fail. A destructor has nobody to report to, so the outcome is ignored.
    admin("DROP DATABASE IF EXISTS " + name_ + " WITH (FORCE)", why);
  }
  const std::string& address() const { return address_; }

 private:
  PostgresDatabase(std::string base, std::string name) : base_(std::move(base)), name_(std::move(name)) {
    // The database name replaced, the options after it ("?target_session_attrs=...") kept.
    size_t query = std::min(base_.find('?'), base_.size());
    // The search runs backwards from the start of the options, so a slash inside them is not
    // mistaken for the one before the database name. For "host/postgres?a=b" the question mark is
    // at 13 and the slash at 4, giving "host/" + name + "?a=b". Without options the min above
    // makes query the full length and nothing is appended.
    size_t slash = base_.rfind('/', query);
    address_ = base_.substr(0, slash + 1) + name_ + base_.substr(query);
  }
  // Connects to the configured database rather than the test's own, because PostgreSQL can neither
  // create a database from inside itself nor drop the one a session is using. Each command opens
  // and closes its own connection.
  bool admin(const std::string& sql, std::string& why) {
    PGconn* c = PQconnectdb(base_.c_str());
    bool ok = PQstatus(c) == CONNECTION_OK;
    if (ok) {
      PGresult* r = PQexec(c, sql.c_str());
      // PGRES_COMMAND_OK is the status of a statement that returns no rows. A query that does
      // return rows would be reported as a failure here.
      ok = PQresultStatus(r) == PGRES_COMMAND_OK;
      PQclear(r);
    }
    // The message belongs to the connection, so it must be copied before PQfinish frees it.
    // PQfinish is due even when connecting failed, since libpq still hands out an object then.
    if (!ok) why = PQerrorMessage(c);
    PQfinish(c);
    return ok;
  }
  std::string base_, name_, address_;
};

enum class StoreKind { Sqlite, Postgres };

// The competition tests, once per store.
class StoreTest : public ServerTest, public ::testing::WithParamInterface<StoreKind> {
 protected:
  // The base SetUp comes first because it sets data_ to the SQLite path, which the PostgreSQL case
  // then overwrites. After GTEST_SKIP the test body does not run but TearDown still does, with
  // postgres_ null.
  void SetUp() override {
    ServerTest::SetUp();
    if (GetParam() == StoreKind::Postgres) {
      std::string why;
      postgres_ = PostgresDatabase::make(why);
      if (!postgres_) GTEST_SKIP() << why;
      data_ = postgres_->address();
    }
  }
  void TearDown() override {
    ServerTest::TearDown();  // servers first: they hold connections
    postgres_.reset();
  }
  // The id goes into the query as it is, so it must not contain characters that need
  // percent-encoding.
  json standing(const std::string& id) { return get("/get_user_score?user_id=" + id).parsed(); }
  // What `fn` gives once it equals `expected`, or after 2 s: a PostgreSQL server's board may
  // trail another process's write by up to its refresh bound.
  template <class Fn>
  auto settled(Fn fn, const decltype(fn())& expected) {
    auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
    auto got = fn();
    while (got != expected && std::chrono::steady_clock::now() < until) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
      got = fn();
    }
    return got;
  }

  std::unique_ptr<PostgresDatabase> postgres_;
};

// The lambda supplies the last part of each test's name, such as BestScoreIsKept/Sqlite, where
// gtest would otherwise use an index. ServerTest::SetUp replaces that slash when it names the
// folder.
INSTANTIATE_TEST_SUITE_P(Stores, StoreTest, ::testing::Values(StoreKind::Sqlite, StoreKind::Postgres),
                         [](const auto& info) { return info.param == StoreKind::Sqlite ? "Sqlite" : "Postgres"; });

TEST_P(StoreTest, RegistrationKeepsFirstNameAndNamesExactly) {
  start();
  // Names that quoting or encoding could damage: outer spaces, quotes, a backslash, a four-byte
  // character and two-byte letters. There are six, which fits within the ten rows of the top list.
  const std::vector<std::string> names = {"Tom", " a ", "say \"hi\"", "back\\slash",
                                          "\xF0\x9F\x98\xBA cat", "\xD0\x9A\xD0\xBE\xD1\x82"};
  for (size_t i = 0; i < names.size(); ++i) {
    std::string id = "Player" + std::to_string(i);
    EXPECT_TRUE(registerPlayer(id, names[i])) << names[i];
    // The falling scores, 100 down to 95, make the top list come out in the order of registration,
    // so row i can be compared with names[i].
    submit(id, static_cast<int>(100 - i));
  }
  // A taken identifier records nothing: the first name stays.
  EXPECT_FALSE(registerPlayer("Player0", "Intruder"));

  auto top = get("/get_top_scores?user_id=Player0").parsed();
  ASSERT_EQ(top.size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(top[i]["name"], names[i]);

  auto known = get("/check_user_ban?user_id=Player0").parsed();
  EXPECT_EQ(known, (json{{"status", "success"}, {"message", ""}, {"user_exists", true}, {"banned", false}}));
  EXPECT_FALSE(get("/check_user_ban?user_id=Nobody").parsed()["user_exists"].get<bool>());
  // Identifiers are case-sensitive and percent-decoded in queries.
  EXPECT_FALSE(get("/check_user_ban?user_id=player0").parsed()["user_exists"].get<bool>());
  // A plus sign in a query can be read as a space, so it is sent as %2B. The lookup succeeds only
  // if %20 and %2B decode back to exactly the registered "a b+c".
  EXPECT_TRUE(registerPlayer("a b+c", "Odd"));
  EXPECT_TRUE(get("/check_user_ban?user_id=a%20b%2Bc").parsed()["user_exists"].get<bool>());
}

TEST_P(StoreTest, BanAndUnbanThroughAdminFunctionsWhileRunning) {
  start();
  ASSERT_TRUE(registerPlayer("Banme", "Bad"));
  submit("Banme", 50);
  ASSERT_TRUE(registerPlayer("Good", "Good"));
  submit("Good", 10);

  // Writes to the store directly and not over HTTP, while the server is running. The ban check and
  // the refused submission that follow are expected to see it at once; only the top list is given
  // time to catch up.
  auto banned = server::banPlayer(data_, "Banme");
  ASSERT_TRUE(banned.ok) << banned.message;
  auto ban = get("/check_user_ban?user_id=Banme").parsed();
  EXPECT_TRUE(ban["user_exists"].get<bool>());
  EXPECT_TRUE(ban["banned"].get<bool>());
  EXPECT_EQ(post("/submit_score", R"({"user_id":"Banme","score":99})").status, 403);
  auto top = [&] { return get("/get_top_scores?user_id=Banme").parsed(); };
  // The expected rows are given twice: settled uses them to decide when to stop waiting, and
  // EXPECT_EQ compares them with the last value read.
  EXPECT_EQ(settled(top, json::array({{{"name", "Good"}, {"score", 10}}})),
            json::array({{{"name", "Good"}, {"score", 10}}}));

  ASSERT_TRUE(server::unbanPlayer(data_, "Banme").ok);
  EXPECT_FALSE(get("/check_user_ban?user_id=Banme").parsed()["banned"].get<bool>());
  auto rows = [&] { return get("/get_top_scores").parsed().size(); };
  EXPECT_EQ(settled(rows, 2u), 2u);
  // A ban may come before the registration and applies once the player exists.
  ASSERT_TRUE(server::banPlayer(data_, "Later").ok);
  ASSERT_TRUE(registerPlayer("Later", "Lou"));
  EXPECT_TRUE(get("/check_user_ban?user_id=Later").parsed()["banned"].get<bool>());
}

TEST_P(StoreTest, BestScoreIsKept) {
  start();
  ASSERT_TRUE(registerPlayer("P", "Pip"));
  // The whole object is compared, so this also shows that a player without a score gets no "rank".
  // The -1 differs from 0, which is a score a player can submit.
  EXPECT_EQ(get("/get_user_score?user_id=P").parsed(), (json{{"score", -1}}));
  submit("P", 5);
  submit("P", 3);
  EXPECT_EQ(get("/get_user_score?user_id=P").parsed()["score"], 5);
  submit("P", 8);
  EXPECT_EQ(get("/get_user_score?user_id=P").parsed()["score"], 8);
  submit("P", 0);
  // Neither the 3 nor the 0 lowers the best score: it goes 5, 5, 8, 8. For an unknown player a
  // read answers -1 while a submission is refused with 404, as the two checks below show.
  EXPECT_EQ(get("/get_user_score?user_id=P").parsed()["score"], 8);
  EXPECT_EQ(get("/get_user_score?user_id=Unknown").parsed()["score"], -1);
  EXPECT_EQ(post("/submit_score", R"({"user_id":"Unknown","score":1})").status, 404);
}

TEST_P(StoreTest, TopTenByScoreTiesByEarliestAndOwnRowMarked) {
  start();
  for (int i = 0; i < 12; ++i) ASSERT_TRUE(registerPlayer("U" + std::to_string(i), "Cat" + std::to_string(i)));
  // U3 reaches 20 first, then U7, then U1; U3 sending 20 again must not lose its place.
  submit("U3", 20);
  submit("U7", 20);
  submit("U1", 20);
  submit("U3", 20);
  // U5 reaches 20 last, by improving from 2.
  submit("U5", 2);
  submit("U5", 20);
  submit("U0", 30);
  // These six get 10, 9, 8, 7, 6 and 5 in turn. With U0 at 30 and four players at 20, eleven have
  // scored, so the list ends with U9 at 6 and U10 is left out.
  int others[] = {2, 4, 6, 8, 9, 10};
  for (int i = 0; i < 6; ++i) submit("U" + std::to_string(others[i]), 10 - i);
  // U11 never scores; U10 (score 5) is 11th.

  auto top = get("/get_top_scores?user_id=U1").parsed();
  std::vector<std::string> names;
  for (const auto& row : top) names.push_back(row["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"Cat0", "Cat3", "Cat7", "Cat1", "Cat5", "Cat2", "Cat4", "Cat6", "Cat8", "Cat9"}));
  EXPECT_EQ(top[0]["score"], 30);
  EXPECT_EQ(top[9]["score"], 6);

  // Collects the positions of the rows that carry a "user_id". Only the asking player's own row
  // may have one, so the result holds one index, or none when the player is outside the ten or no
  // id was given.
  auto marked = [](const json& rows) {
    std::vector<size_t> at;
    for (size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].contains("user_id")) at.push_back(i);
    }
    return at;
  };
  // U1 was third to reach 20, behind U3 and U7, and U0 leads with 30, so its row has index 3.
  EXPECT_EQ(marked(top), std::vector<size_t>{3});
  EXPECT_EQ(top[3]["user_id"], "U1");
  EXPECT_TRUE(marked(get("/get_top_scores?user_id=U10").parsed()).empty());
  EXPECT_TRUE(marked(get("/get_top_scores").parsed()).empty());
  EXPECT_EQ(get("/get_user_score?user_id=U10").parsed()["score"], 5);
}

TEST_P(StoreTest, OwnRankCountsHigherScoresAndEarlierTies) {
  start();
  for (const char* id : {"A", "B", "C", "D", "E"}) ASSERT_TRUE(registerPlayer(id, std::string("Cat") + id));
  submit("A", 50);
  submit("B", 30);
  submit("C", 30);  // ties with B, reached later
  submit("D", 10);
  using Ranks = std::vector<std::pair<std::string, std::optional<long long>>>;
  // Gathers all wrong players into one string and lets settled wait until it is empty, so the
  // whole table must be right in the same pass. A failure then prints each wrong player's full
  // reply.
  auto expectRanks = [&](const Ranks& expected, const char* when) {
    auto wrong = [&] {
      std::string out;
      for (const auto& [id, rank] : expected) {
        json s = standing(id);
        // A null rank means the reply must have no "rank" member at all. Where a rank is expected,
        // a missing one reads as -1, which equals no expected rank since they start at 1.
        if (rank ? s.value("rank", -1LL) != *rank : s.contains("rank")) out += id + " " + s.dump() + "; ";
      }
      return out;
    };
    EXPECT_EQ(settled(wrong, ""), "") << when;
  };
  expectRanks({{"A", 1}, {"B", 2}, {"C", 3}, {"D", 4}, {"E", std::nullopt}}, "first scores");
  EXPECT_EQ(standing("E"), (json{{"score", -1}}));

  submit("C", 30);  // an equal score keeps its place
  submit("B", 60);  // an improvement moves ahead
  expectRanks({{"B", 1}, {"A", 2}, {"C", 3}, {"D", 4}}, "after the improvement");

  // A ban takes the player off the board and lifts everyone below; the lift restores it.
  ASSERT_TRUE(server::banPlayer(data_, "A").ok);
  expectRanks({{"B", 1}, {"C", 2}, {"D", 3}, {"A", std::nullopt}}, "banned");
  // The ban removes the rank but not the score, which is why lifting it can put A back in second
  // place without a new submission.
  EXPECT_EQ(standing("A")["score"], 50);
  ASSERT_TRUE(server::unbanPlayer(data_, "A").ok);
  expectRanks({{"B", 1}, {"A", 2}, {"C", 3}, {"D", 4}}, "unbanned");
}

TEST_P(StoreTest, TiesCountAcrossBlocksOfTheOrderReached) {
  // The server has to start first, because the statements below use the table and the sequence it
  // creates.
  start();
  // The order in which scores are reached moves to just before a block boundary (4096): a
  // row of no player, off the board, for SQLite; the sequence for PostgreSQL.
  if (GetParam() == StoreKind::Postgres) {
    PGconn* c = PQconnectdb(data_.c_str());
    // setval makes the next value drawn 4094. A, B, C and D then get 4094 to 4097, so A and B lie
    // before the boundary at 4096 and C and D from it on, all tied at 10.
    PQclear(PQexec(c, "SELECT setval('score_order', 4093)"));
    PQfinish(c);
  } else {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(data_.c_str(), &db), SQLITE_OK);
    // The 4093 is the order reached and the closing 0 keeps the row off the board, so it takes
    // part in no rank while the next score still gets 4094.
    sqlite3_exec(db, "INSERT INTO scores VALUES ('nobody', 0, 4093, 't', 0)", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  for (const char* id : {"A", "B", "C", "D", "E"}) ASSERT_TRUE(registerPlayer(id, std::string("Cat") + id));
  for (const char* id : {"A", "B", "C", "D"}) submit(id, 10);  // reached 4094 to 4097
  submit("E", 20);
  auto ranks = [&] {
    std::string out;
    for (const char* id : {"A", "B", "C", "D", "E"}) {
      json s = standing(id);
      out += std::string(id) + (s.contains("rank") ? std::to_string(s["rank"].get<long long>()) : "-") + " ";
    }
    return out;
  };
  // E leads with 20. The four tied at 10 follow in the order reached, so counting the earlier ties
  // of C and D has to cross from one block into the next.
  EXPECT_EQ(ranks(), "A2 B3 C4 D5 E1 ");
  ASSERT_TRUE(server::banPlayer(data_, "A").ok);
  EXPECT_EQ(settled(ranks, "A- B2 C3 D4 E1 "), "A- B2 C3 D4 E1 ");
  submit("B", 30);
  // B leaves the tie at 10 for the lead with 30: E becomes second, and C and D stay third and
  // fourth because B was ahead of them before as well. There is no settling here, as the
  // submission went through the server that is asked.
  EXPECT_EQ(ranks(), "A- B1 C3 D4 E2 ");
  ASSERT_TRUE(server::unbanPlayer(data_, "A").ok);
  // A comes back with the order it had, 4094, so it is placed ahead of C and D again and not
  // behind them.
  EXPECT_EQ(settled(ranks, "A3 B1 C4 D5 E2 "), "A3 B1 C4 D5 E2 ");
}

TEST_P(StoreTest, TwoServersOnOneDatabaseServeOneCompetition) {
  start();
  server::ServerConfig config;
  config.dataFile = data_;
  config.log = [](std::string_view) {};
  // A local of the test, so it is stopped and destroyed before TearDown resets the first server
  // and, on PostgreSQL, drops the database. It needs a log callback of its own, and this one
  // discards the lines.
  server::Server second(config);
  std::string error;
  ASSERT_TRUE(second.startInBackground(error)) << error;
  httplib::Client other("127.0.0.1", second.port());

  // Written on one, read on the other.
  ASSERT_TRUE(registerPlayer("Tom", "Tom"));
  auto again = other.Post("/check_and_add_user", R"({"user_id":"Tom","name":"Thief"})", "application/json");
  ASSERT_TRUE(again);
  EXPECT_TRUE(json::parse(again->body)["user_exists"].get<bool>());
  ASSERT_EQ(other.Post("/submit_score", R"({"user_id":"Tom","score":7})", "application/json")->status, 200);
  // The player's own score is never behind, whichever server took it; the rows may be.
  EXPECT_EQ(get("/get_user_score?user_id=Tom").parsed(), (json{{"score", 7}, {"rank", 1}}));
  auto top = [&] { return get("/get_top_scores").parsed(); };
  EXPECT_EQ(settled(top, json::array({{{"name", "Tom"}, {"score", 7}}})),
            (json::array({{{"name", "Tom"}, {"score", 7}}})));

  // Submissions through both at once: each player keeps its best, and the ranks stay a
  // permutation of 1..N, so the counts behind them stayed right.
  const int players = 8;
  for (int p = 0; p < players; ++p) ASSERT_TRUE(registerPlayer("P" + std::to_string(p), "pup"));
  // Each thread talks to one server over a client of its own and sends 25 rounds for 8 players,
  // 200 submissions, so both servers keep writing the same players' rows. EXPECT is used since an
  // ASSERT in a thread would end just this function and not the test.
  auto hammer = [&](int port, int offset) {
    httplib::Client c("127.0.0.1", port);
    for (int round = 0; round < 25; ++round) {
      for (int p = 0; p < players; ++p) {
        // Scores jump up and down below 40, so most submissions do not improve the best. Player 0
        // at offset 0 sends 0, 7, 14, 21, 28, 35, 2 and so on, and peaks at 39 in round 17 (119 %
        // 40).
        int score = (round * 7 + p * 13 + offset) % 40;
        auto r = c.Post("/submit_score", json{{"user_id", "P" + std::to_string(p)}, {"score", score}}.dump(),
                        "application/json");
        EXPECT_TRUE(r && r->status == 200);
      }
    }
  };
  std::thread a(hammer, server_->port(), 0), b(hammer, second.port(), 5);
  a.join();
  b.join();
  for (int p = 0; p < players; ++p) {
    int best = 0;
    for (int round = 0; round < 25; ++round) {
      // Recomputes both threads' scores with the same formula and keeps the highest. A lost update
      // on either server would leave a lower best in the store.
      for (int offset : {0, 5}) best = std::max(best, (round * 7 + p * 13 + offset) % 40);
    }
    EXPECT_EQ(standing("P" + std::to_string(p))["score"], best) << p;
  }
  auto ranks = [&] {
    std::set<long long> got;
    // A missing rank becomes 0, which is not in the expected set, and two players with the same
    // rank make the set smaller. Only nine distinct ranks from 1 to 9 can match, and equal scores
    // must still get different ranks.
    for (int p = 0; p < players; ++p) got.insert(standing("P" + std::to_string(p)).value("rank", 0LL));
    got.insert(standing("Tom").value("rank", 0LL));
    return got;
  };
  std::set<long long> permutation;
  for (int r = 1; r <= players + 1; ++r) permutation.insert(r);
  EXPECT_EQ(settled(ranks, permutation), permutation);

  // The admin commands reach every server.
  ASSERT_TRUE(server::banPlayer(data_, "Tom").ok);
  EXPECT_TRUE(json::parse(other.Get("/check_user_ban?user_id=Tom")->body)["banned"].get<bool>());
  EXPECT_EQ(other.Post("/submit_score", R"({"user_id":"Tom","score":99})", "application/json")->status, 403);
  ASSERT_TRUE(server::setCompetition(data_, false).ok);
  EXPECT_EQ(json::parse(other.Get("/controlPounceo.json")->body)["isCompetitionAvaliable"], false);
  EXPECT_EQ(get("/controlPounceo.json").parsed()["isCompetitionAvaliable"], false);
}

// On PostgreSQL top scores and the counts behind ranks come from the board in memory: they are
// answered while another session holds every table they would read locked, and only the
// player's own row is read.
TEST_P(StoreTest, BoardReadsDoNotWaitForTheDatabase) {
  if (GetParam() != StoreKind::Postgres) GTEST_SKIP() << "SQLite reads its one file";
  start();
  for (const char* id : {"A", "B", "C"}) ASSERT_TRUE(registerPlayer(id, std::string("Cat ") + id));
  submit("A", 10);
  submit("B", 30);
  submit("C", 20);
  // The expected rows serve twice: settled compares them as JSON, and later their dump is compared
  // with the raw body. nlohmann's json sorts object members by name, so the dump has "name" before
  // "score".
  auto top = json::array({{{"name", "Cat B"}, {"score", 30}}, {{"name", "Cat C"}, {"score", 20}}, {{"name", "Cat A"}, {"score", 10}}});
  // The names of the first rows are read with the board, shortly after the scores.
  auto rows = [&] { return get("/get_top_scores").parsed(); };
  ASSERT_EQ(settled(rows, top), top);

  // The board reads the names of its first rows after its next refresh.
  std::this_thread::sleep_for(std::chrono::seconds(1));

  // Held until the end of the test, however it ends, so no request stays blocked.
  struct Locker {
    PGconn* c;
    ~Locker() {
      PQclear(PQexec(c, "ROLLBACK"));
      PQfinish(c);
    }
  } locker{PQconnectdb(data_.c_str())};
  ASSERT_EQ(PQstatus(locker.c), CONNECTION_OK);
  // ACCESS EXCLUSIVE conflicts with every other table lock, plain SELECT included, so any read of
  // these three tables waits until the ROLLBACK. The scores table is left out because the player's
  // own row is read from there.
  PQclear(PQexec(locker.c, "BEGIN; LOCK TABLE players, score_counts, tie_counts IN ACCESS EXCLUSIVE MODE"));
  // Bounds how long a request may hang on a locked table: the client gives up after 3 s and the
  // comparison fails, instead of the test blocking on its own lock.
  client_->set_read_timeout(std::chrono::seconds(3));
  auto t0 = std::chrono::steady_clock::now();
  EXPECT_EQ(get("/get_top_scores").body, top.dump());
  EXPECT_EQ(get("/get_user_score?user_id=C").body, (json{{"rank", 2}, {"score", 20}}).dump());
  EXPECT_EQ(get("/get_user_score?user_id=A").body, (json{{"rank", 3}, {"score", 10}}).dump());
  EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::seconds(2));
}

// Many players asking for their own score at once (read together in batches on PostgreSQL),
// with identifiers that need quoting: each gets its own row, and a player without one none.
TEST_P(StoreTest, SimultaneousOwnScoreReadsEachGetTheirOwn) {
  start();
  // Characters with a meaning in PostgreSQL's array syntax. The id "NULL" would turn into an SQL
  // null if it were passed unquoted, and as that player never submits, the expected answer for it
  // is -1.
  const std::vector<std::string> ids = {"plain", "q\"uote", "back\\slash", "com,ma", "{brace}", "sp ace", "NULL"};
  for (size_t i = 0; i < ids.size(); ++i) {
    ASSERT_TRUE(registerPlayer(ids[i], "Cat"));
    // The scores 10 to 15 all differ, so an answer meant for another player shows up as a wrong
    // number.
    if (ids[i] != "NULL") submit(ids[i], static_cast<int>(10 + i));
  }
  std::atomic<int> wrong{0};
  std::vector<std::thread> readers;
  for (int t = 0; t < 8; ++t) {
    readers.emplace_back([&, t] {
      httplib::Client c("127.0.0.1", server_->port());
      for (int round = 0; round < 30; ++round) {
        // Each thread starts one id further on, so requests made at about the same time ask for
        // different players: in round 0 threads 0 to 6 cover all seven ids and thread 7 repeats
        // the first.
        size_t i = static_cast<size_t>(t + round) % ids.size();
        // Passing the id as Params leaves the percent-encoding to the client, which the quotes,
        // braces and spaces need.
        auto r = c.Get("/get_user_score", httplib::Params{{"user_id", ids[i]}}, httplib::Headers{});
        int expected = ids[i] == "NULL" ? -1 : static_cast<int>(10 + i);
        // The default of -2 keeps a reply without "score" from passing as the -1 expected for
        // "NULL". Threads only add to the atomic counter, and the verdict is given once all of
        // them are joined.
        if (!r || r->status != 200 || json::parse(r->body).value("score", -2) != expected) ++wrong;
      }
    });
  }
  for (auto& r : readers) r.join();
  EXPECT_EQ(wrong.load(), 0);
}

TEST_P(StoreTest, ControlFileFollowsAdminCommands) {
  start();
  // A database in which no admin command has set anything announces the competition as open.
  EXPECT_EQ(get("/controlPounceo.json").parsed(), (json{{"isCompetitionAvaliable", true}}));
  ASSERT_TRUE(server::setCompetition(data_, false).ok);
  EXPECT_EQ(get("/controlPounceo.json").parsed(), (json{{"isCompetitionAvaliable", false}}));

  // A loaded control file keeps its other members through on/off.
  writeFile(dir_ / "control.json", R"({"isCompetitionAvaliable": false, "season": 3})");
  ASSERT_TRUE(server::loadControlFile(data_, (dir_ / "control.json").string()).ok);
  ASSERT_TRUE(server::setCompetition(data_, true).ok);
  EXPECT_EQ(get("/controlPounceo.json").parsed(), (json{{"isCompetitionAvaliable", true}, {"season", 3}}));

  // The text breaks off in the middle of "true". Neither this file nor the missing one may replace
  // the stored document, which the last check shows is still the one switched on before.
  writeFile(dir_ / "broken.json", R"({"isCompetitionAvaliable": tru)");
  EXPECT_FALSE(server::loadControlFile(data_, (dir_ / "broken.json").string()).ok);
  EXPECT_FALSE(server::loadControlFile(data_, (dir_ / "missing.json").string()).ok);
  EXPECT_EQ(get("/controlPounceo.json").parsed()["isCompetitionAvaliable"], true);
}

TEST_P(StoreTest, MalformedRequestsGet400WithJsonError) {
  start();
  ASSERT_TRUE(registerPlayer("Ok", "Okay"));
  struct Case {
    const char* what;
    std::string path;
    std::string body;  // empty: GET
  };
  // Most cases spoil one thing in an otherwise usable request, so the 400 can be put down to it.
  // The submissions name the registered player "Ok", so an unknown player's 404 cannot stand in
  // for the expected refusal.
  const std::vector<Case> cases = {
      {"not JSON", "/check_and_add_user", "user_id=a&name=b"},
      {"array body", "/check_and_add_user", R"(["a","b"])"},
      {"missing user_id", "/check_and_add_user", R"({"name":"b"})"},
      {"numeric user_id", "/check_and_add_user", R"({"user_id":7,"name":"b"})"},
      {"empty user_id", "/check_and_add_user", R"({"user_id":"","name":"b"})"},
      {"missing name", "/check_and_add_user", R"({"user_id":"x"})"},
      {"null name", "/check_and_add_user", R"({"user_id":"x","name":null})"},
      {"invalid UTF-8", "/check_and_add_user", "{\"user_id\":\"x\",\"name\":\"\xff\"}"},
      {"missing score", "/submit_score", R"({"user_id":"Ok"})"},
      {"text score", "/submit_score", R"({"user_id":"Ok","score":"5"})"},
      {"fractional score", "/submit_score", R"({"user_id":"Ok","score":5.5})"},
      {"negative score", "/submit_score", R"({"user_id":"Ok","score":-1})"},
      {"score past 32 bits", "/submit_score", R"({"user_id":"Ok","score":4294967296})"},
      {"deep nesting", "/submit_score", std::string(40, '[') + std::string(40, ']')},
      {"oversized body", "/submit_score",
       R"({"user_id":"Ok","score":1,"pad":")" + std::string(70 * 1024, 'a') + "\"}"},
      {"ban check without id", "/check_user_ban", ""},
      {"score without id", "/get_user_score?user_id=", ""},
  };
  for (const auto& c : cases) {
    Reply r = c.body.empty() ? get(c.path) : post(c.path, c.body);
    EXPECT_EQ(r.status, 400) << c.what;
    // Parsing with exceptions off gives a discarded value for invalid JSON, so a bad body is
    // reported with its case and does not abort the loop. The is_object test must come first,
    // since operator[] with a key throws on other types.
    json error = json::parse(r.body, nullptr, false);
    EXPECT_TRUE(error.is_object() && error["error"].is_string()) << c.what << ": " << r.body;
  }
  // Nothing was recorded and the server still answers.
  EXPECT_EQ(get("/get_user_score?user_id=Ok").parsed()["score"], -1);
  EXPECT_FALSE(get("/check_user_ban?user_id=x").parsed()["user_exists"].get<bool>());
}

TEST_F(ServerTest, IdleConnectionsNeitherStarveOthersNorStayOpen) {
  // A long idle time-out, so that answers cannot come from held connections timing out.
  start(std::nullopt, {}, [](server::ServerConfig& c) {
    // With two threads and 200 unfinished requests, a server that tied up a thread per connection
    // could not answer the next request until one was freed, which the 60 s time-out puts far
    // beyond the 2 s allowed.
    c.threads = 2;
    c.idleTimeoutSeconds = 60;
  });
  std::vector<std::unique_ptr<RawConnection>> held;
  for (int i = 0; i < 200; ++i) {
    held.push_back(std::make_unique<RawConnection>(server_->port()));
    ASSERT_TRUE(held.back()->connected());
    // The request stops in the middle of a header value, so the server cannot answer it yet and
    // has to keep the connection waiting for more.
    ASSERT_TRUE(held.back()->send("GET /get_top_scores HTTP/1.1\r\nHost: x\r\nX-Slow: "));
  }
  held.push_back(std::make_unique<RawConnection>(server_->port()));  // sends nothing at all
  auto begin = std::chrono::steady_clock::now();
  EXPECT_EQ(get("/get_top_scores").status, 200);
  EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(2));
  held.clear();
  server_.reset();

  // A connection that stops sending is closed after the idle time-out.
  start(std::nullopt, {}, [](server::ServerConfig& c) { c.idleTimeoutSeconds = 1; });
  // One stop for each stage: before any byte, before the headers end, and in the body, where 100
  // bytes are declared and 6 sent.
  for (const char* partial : {"", "GET /get_top_scores HTTP/1.1\r\nHost: x\r\n",
                              "POST /submit_score HTTP/1.1\r\nHost: x\r\nContent-Length: 100\r\n\r\n{\"user"}) {
    RawConnection slow(server_->port());
    ASSERT_TRUE(slow.send(partial));
    // The 4 s leave room for the 1 s time-out. Nothing may arrive before the close: the connection
    // is ended without an HTTP answer.
    EXPECT_EQ(slow.receive(4000), "") << partial;
    EXPECT_TRUE(slow.closedByServer()) << partial;
  }
  EXPECT_EQ(get("/get_top_scores").status, 200);
}

TEST_F(ServerTest, RequestsThatTrickleInAreDropped) {
  // A byte every 200 ms is never idle, so only the bound on a request's arrival can end these.
  start(std::nullopt, {}, [](server::ServerConfig& c) {
    // The idle time-out is set far above the length of the test, so a connection closed within the
    // 8 s below can be put down to the 1 s bound on the request.
    c.idleTimeoutSeconds = 60;
    c.requestReadSeconds = 1;
  });
  const std::string answered = "GET /get_top_scores HTTP/1.1\r\nHost: x\r\n\r\n";
  struct Case {
    const char* what;
    std::string first;  // sent at once
    std::string drip;   // then one byte at a time
  } cases[] = {
      {"headers", "GET /get_top_scores HTTP/1.1\r\nHost: x\r\n", "X-Slow: aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa"},
      {"body", "POST /submit_score HTTP/1.1\r\nHost: x\r\nContent-Length: 60\r\n\r\n",
       R"({"user_id":"Slow","score":1,"pad":"aaaaaaaaaaaaaaaaaaaaaaa"})"},
      {"second request", answered, answered},
  };
  for (const Case& c : cases) {
    RawConnection slow(server_->port());
    ASSERT_TRUE(slow.send(c.first)) << c.what;
    const auto begin = std::chrono::steady_clock::now();
    bool closed = false;
    for (size_t i = 0; !closed && std::chrono::steady_clock::now() - begin < std::chrono::seconds(8); ++i) {
      // The close may show first as a failed send or in the receive after it, so both set the
      // flag. The receive also sets the pace, as it waits 200 ms when nothing arrives, and the
      // modulo repeats the drip text if it runs out.
      closed = !slow.send(c.drip.substr(i % c.drip.size(), 1));
      slow.receive(200);
      closed = closed || slow.closedByServer();
    }
    EXPECT_TRUE(closed) << c.what;
  }
  EXPECT_EQ(get("/get_user_score?user_id=Slow").parsed()["score"], -1);
  EXPECT_EQ(get("/get_top_scores").status, 200);
}

TEST_F(ServerTest, ChunkedBodiesHaveTheDeclaredBodiesBound) {
  start();
  // Writes each part behind its length in hexadecimal, so 4096 bytes are announced as 1000. The
  // zero-length chunk at the end marks the end of the body.
  auto chunked = [](const std::string& body, size_t chunk) {
    std::string out;
    for (size_t at = 0; at < body.size(); at += chunk) {
      std::string part = body.substr(at, chunk);
      char size[16];
      std::snprintf(size, sizeof size, "%zx\r\n", part.size());
      out += size + part + "\r\n";
    }
    return out + "0\r\n\r\n";
  };
  const std::string head = "POST /check_and_add_user HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                           "Transfer-Encoding: chunked\r\nConnection: close\r\n\r\n";
  {
    RawConnection small(server_->port());
    // Chunks of 7 split the 35-byte object into five pieces, cutting through names and values, so
    // the server must join them before parsing.
    ASSERT_TRUE(small.send(head + chunked(R"({"user_id":"Chunky","name":"Chunk"})", 7)));
    std::string reply = small.receive(3000);
    // rfind with position 0 can match only at the start, so this asks whether the reply begins
    // with the status line. "Connection: close" in the head lets receive return at the close
    // without waiting out its 3 s.
    EXPECT_EQ(reply.rfind("HTTP/1.1 200", 0), 0u) << reply;
  }
  {
    // Past the bound the server stops reading and closes; a client sending on meets a closed
    // connection long before the 8 MB are out.
    RawConnection big(server_->port());
    ASSERT_TRUE(big.send(head));
    std::string pad = R"({"user_id":"Big","name":")" + std::string(server::kMaxBodyBytes, 'a');
    bool refused = false;
    for (int i = 0; i < 128 && !refused; ++i) refused = !big.send(chunked(pad.substr(0, 64 * 1024), 4096));
    EXPECT_TRUE(refused);
    EXPECT_EQ(big.receive(1000).find("200"), std::string::npos);
  }
  EXPECT_TRUE(get("/check_user_ban?user_id=Chunky").parsed()["user_exists"].get<bool>());
  EXPECT_FALSE(get("/check_user_ban?user_id=Big").parsed()["user_exists"].get<bool>());
}

TEST_F(ServerTest, BodiesUpToTheBoundExactlyAreReadAndOneByteMoreIsNot) {
  start();
  // A registration padded with white space after the object to exactly `size` bytes.
  auto body = [](const std::string& id, size_t size) {
    std::string b = R"({"user_id":")" + id + R"(","name":"Edge"})";
    return b + std::string(size - b.size(), ' ');
  };
  auto chunked = [](const std::string& b) {
    std::string out;
    for (size_t at = 0; at < b.size(); at += 4096) {
      const std::string part = b.substr(at, 4096);
      char size[16];
      std::snprintf(size, sizeof size, "%zx\r\n", part.size());
      out += size + part + "\r\n";
    }
    return out + "0\r\n\r\n";
  };
  // Both ways of sending are tried at the bound and one byte past it. Chunk lengths and line ends
  // come on top of the body, so the chunked request at the bound is longer on the wire than the
  // bound and must still be read.
  const struct {
    const char* id;
    bool isChunked;
    size_t size;
    bool read;
  } cases[] = {
      {"LenAtBound", false, server::kMaxBodyBytes, true},
      {"LenPastBound", false, server::kMaxBodyBytes + 1, false},
      {"ChunkAtBound", true, server::kMaxBodyBytes, true},
      {"ChunkPastBound", true, server::kMaxBodyBytes + 1, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.id);
    const std::string b = body(c.id, c.size);
    std::string request = "POST /check_and_add_user HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nConnection: close\r\n";
    request += c.isChunked ? "Transfer-Encoding: chunked\r\n\r\n" + chunked(b)
                           : "Content-Length: " + std::to_string(b.size()) + "\r\n\r\n" + b;
    RawConnection conn(server_->port());
    ASSERT_TRUE(conn.connected());
    conn.send(request);  // may fail part-way once the server has closed
    const std::string reply = conn.receive(3000);
    // Compares two truth values, so the same line covers the accepted and the refused cases. The
    // lookup below adds that a refused body left no player behind.
    EXPECT_EQ(reply.rfind("HTTP/1.1 200", 0) == 0, c.read) << reply.substr(0, 80);
    EXPECT_EQ(get(std::string("/check_user_ban?user_id=") + c.id).parsed()["user_exists"].get<bool>(), c.read);
  }
}

TEST_F(ServerTest, EachRequestOnAKeptAliveConnectionHasItsOwnReadBound) {
  using Clock = std::chrono::steady_clock;
  // Must stay equal to requestReadSeconds below, since the times of both requests are worked out
  // from it.
  const auto bound = std::chrono::seconds(3);
  start(std::nullopt, {}, [](server::ServerConfig& c) {
    c.idleTimeoutSeconds = 60;
    c.requestReadSeconds = 3;
  });
  const std::string request = "GET /get_top_scores HTTP/1.1\r\nHost: x\r\n\r\n";
  RawConnection conn(server_->port());
  ASSERT_TRUE(conn.connected());
  const auto opened = Clock::now();
  // The first request comes late but within its bound; the second past the bound counted from
  // the connection's start, within the one counted from the first answer.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  ASSERT_TRUE(conn.send(request));
  EXPECT_EQ(conn.receive(300).rfind("HTTP/1.1 200", 0), 0u);
  const auto answered = Clock::now();
  // Leaves a margin of 300 ms: if the first answer was in hand later than 2.7 s after opening, the
  // timing proves nothing and the test is skipped instead of failing on a slow machine.
  if (answered - opened > bound - std::chrono::milliseconds(300)) GTEST_SKIP() << "too slow a run to time the bounds";
  // Counted from `opened`, so earlier delays do not add up. The second request goes out at 3.6 s,
  // past a 3 s bound counted from the connection's start, but well under 2 s after the first
  // answer.
  std::this_thread::sleep_until(opened + bound + std::chrono::milliseconds(600));
  ASSERT_TRUE(conn.send(request));
  const auto sent = Clock::now();
  const std::string reply = conn.receive(300);
  // `answered` is taken after a receive that waits 300 ms for more data, so the real answer came
  // about that much earlier. Skipping above 2.7 s keeps the true gap within the 3 s bound.
  if (sent - answered > bound - std::chrono::milliseconds(300)) GTEST_SKIP() << "too slow a run to time the bounds";
  EXPECT_EQ(reply.rfind("HTTP/1.1 200", 0), 0u) << reply;
}

// ---- Trust: what a client may send, and how much ---------------------------------------

TEST_P(StoreTest, ScoresAndNamesOutsideTheGamesRulesAreRefusedAlikeOnBothStores) {
  start();
  ASSERT_TRUE(registerPlayer("Scorer", "Scorer"));
  struct ScoreCase {
    std::string score;
    int status;
  };
  // The highest accepted score is 600 and 601 is the first one refused. The accepted 0 comes after
  // the 600, so the final check for 600 also shows that the refused larger values left no trace.
  for (const ScoreCase& c : std::vector<ScoreCase>{{"-1", 400}, {"601", 400}, {"2147483647", 400}, {"600", 200}, {"0", 200}}) {
    auto r = post("/submit_score", R"({"user_id":"Scorer","score":)" + c.score + "}");
    EXPECT_EQ(r.status, c.status) << c.score << ": " << r.body;
  }
  EXPECT_EQ(standing("Scorer")["score"], 600);

  // Each is refused with 400 and records nothing; a NUL is neither cut nor stored.
  const std::vector<std::pair<const char*, std::string>> names = {
      {"NUL", R"(ab\u0000cd)"},         {"new line", R"(ab\ncd)"},      {"C1 control", R"(abc\u0085)"},
      {"bidi override", R"(Tom\u202Etxt.exe)"}, {"bidi isolate", R"(ab\u2067cd)"}, {"line separator", R"(ab\u2028cd)"},
      {"13 characters", "abcdefghijklm"}, {"2 characters", "ab"},          {"blank", "   "},
      {"lone surrogate", R"(abc\ud800)"},
  };
  for (size_t i = 0; i < names.size(); ++i) {
    const std::string id = "Bad" + std::to_string(i);
    auto r = post("/check_and_add_user", R"({"user_id":")" + id + R"(","name":")" + names[i].second + "\"}");
    EXPECT_EQ(r.status, 400) << names[i].first << ": " << r.body;
    EXPECT_FALSE(get("/check_user_ban?user_id=" + id).parsed()["user_exists"].get<bool>()) << names[i].first;
  }
  // Twelve code points of four bytes each are a name, stored exactly.
  const std::string cats = "\xF0\x9F\x98\xBA\xF0\x9F\x98\xB8\xF0\x9F\x98\xB9\xF0\x9F\x98\xBB\xF0\x9F\x98\xBC\xF0\x9F\x98\xBD"
                           "\xF0\x9F\x98\xBE\xF0\x9F\x98\xBF\xF0\x9F\x99\x80\xF0\x9F\x90\xB1\xF0\x9F\x90\x88\xF0\x9F\x90\xBE";
  ASSERT_TRUE(registerPlayer("Cats", cats));
  submit("Cats", 1);
  // Row 1, because Scorer leads with 600.
  EXPECT_EQ(get("/get_top_scores?user_id=Cats").parsed()[1]["name"], cats);

  // Identifiers that are not UTF-8 or hold a NUL are a 400 on every request, never a 500.
  for (const char* path : {"/check_user_ban?user_id=%FF", "/get_user_score?user_id=%FF", "/get_top_scores?user_id=%FF",
                           "/get_user_score?user_id=a%00b", "/check_user_ban?user_id=%C0%80"}) {
    auto r = get(path);
    EXPECT_EQ(r.status, 400) << path << ": " << r.body;
  }
  for (const char* body : {R"({"user_id":"a\u0000b","name":"Nully"})", R"({"user_id":"a\u0000b","score":1})"}) {
    // Picks the path by what the body holds: the one with a name is a registration, the other a
    // submission.
    EXPECT_EQ(post(std::string(body).find("name") != std::string::npos ? "/check_and_add_user" : "/submit_score", body).status,
              400)
        << body;
  }
}

TEST_F(ServerTest, RegistrationsAndSubmissionsPastTheirLimitsGet429AndRecordNothing) {
  start(std::nullopt, {}, [](server::ServerConfig& c) {
    // The second number of each pair is the burst: three registrations pass at once and the fourth
    // is refused. The submission limits are chosen so that one player's burst of 2 runs out before
    // the address's 5.
    c.limits.registrationsPerAddress = {0.5, 3};
    c.limits.submissionsPerPlayer = {0.5, 2};
    c.limits.submissionsPerAddress = {0.5, 5};
  });
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(registerPlayer("R" + std::to_string(i), "Reg" + std::to_string(i)));
  auto refused = client_->Post("/check_and_add_user", R"({"user_id":"R3","name":"Reg3"})", "application/json");
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->status, 429);
  // atoi gives 0 for a missing header, so this checks both that Retry-After is there and that it
  // asks for at least one second.
  EXPECT_GE(std::atoi(refused->get_header_value("Retry-After").c_str()), 1);
  EXPECT_TRUE(json::parse(refused->body)["error"].is_string()) << refused->body;
  EXPECT_FALSE(get("/check_user_ban?user_id=R3").parsed()["user_exists"].get<bool>());

  // One player's bucket does not touch another's; the address's bucket holds them all.
  submit("R0", 5);
  submit("R0", 6);
  auto third = client_->Post("/submit_score", R"({"user_id":"R0","score":9})", "application/json");
  ASSERT_TRUE(third);
  EXPECT_EQ(third->status, 429);
  EXPECT_GE(std::atoi(third->get_header_value("Retry-After").c_str()), 1);
  submit("R1", 7);
  submit("R2", 8);
  // R2 has used one of its own two, so this refusal must come from the address. R0's refused third
  // attempt has to count there as well: two from R0, that attempt, one from R1 and one from R2
  // make the five of the burst.
  EXPECT_EQ(post("/submit_score", R"({"user_id":"R2","score":9})").status, 429);  // the address's fifth
  EXPECT_EQ(get("/get_user_score?user_id=R0").parsed()["score"], 6);
  EXPECT_EQ(get("/get_user_score?user_id=R2").parsed()["score"], 8);

  // Refusals are summed up in one line, not one line each.
  const auto begin = std::chrono::steady_clock::now();
  // The summary is written about once a second, so its line may not be there yet. The loop gives
  // it up to 3 s and ends as soon as it appears.
  while (!logged("refused") && std::chrono::steady_clock::now() - begin < std::chrono::seconds(3)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(logged("1 registrations from 127.0.0.1"));
  EXPECT_FALSE(logged("-> 429"));
}

TEST_F(ServerTest, BehindATrustedProxyTheForwardedClientIsLimitedAndElsewhereTheHeaderIsIgnored) {
  // Uses client_ at the time of the call, so the same lambda serves both the first server and the
  // restarted one. It gives 0 when no reply came.
  auto registerFrom = [this](const std::string& id, const std::string& forwarded) {
    auto r = client_->Post("/check_and_add_user", httplib::Headers{{"X-Forwarded-For", forwarded}},
                           json{{"user_id", id}, {"name", "Proxied"}}.dump(), "application/json");
    return r ? r->status : 0;
  };
  start(std::nullopt, {}, [](server::ServerConfig& c) {
    c.limits.registrationsPerAddress = {0.01, 2};
    c.limits.openConnectionsPerAddress = 1;
    c.limits.trustedProxies = {"127.0.0.1"};
  });
  // The last address is the one the proxy added; what the client put before it proves nothing.
  EXPECT_EQ(registerFrom("A1", "198.51.100.7, 10.0.0.1"), 200);
  // This header begins differently from the first but ends in the same address, so both count
  // against one client and use up its burst of 2. The third is refused, and B1, which ends in
  // another address, still passes.
  EXPECT_EQ(registerFrom("A2", "203.0.113.5, 10.0.0.1"), 200);
  EXPECT_EQ(registerFrom("A3", "10.0.0.1"), 429);
  EXPECT_EQ(registerFrom("B1", "10.0.0.1, 10.0.0.2"), 200);
  // The proxy's own connections are not limited.
  RawConnection first(server_->port()), second(server_->port());
  for (RawConnection* c : {&first, &second}) {
    ASSERT_TRUE(c->send("GET /get_top_scores HTTP/1.1\r\nHost: x\r\n\r\n"));
    EXPECT_EQ(c->receive(300).rfind("HTTP/1.1 200", 0), 0u);
  }
  const auto begin = std::chrono::steady_clock::now();
  while (!logged("registrations from 10.0.0.1") && std::chrono::steady_clock::now() - begin < std::chrono::seconds(3)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(logged("1 registrations from 10.0.0.1"));

  // From a peer that is not trusted, the header is only a header.
  client_.reset();
  server_.reset();
  // This server is given no trusted proxy here. Both registrations count against the peer's own
  // address whatever the header says, so with a burst of 1 the second is refused.
  start(std::nullopt, {}, [](server::ServerConfig& c) { c.limits.registrationsPerAddress = {0.01, 1}; });
  EXPECT_EQ(registerFrom("C1", "10.0.0.1"), 200);
  EXPECT_EQ(registerFrom("C2", "10.0.0.2"), 429);
}

TEST_F(ServerTest, ConnectionsPastTheirAddressLimitsAreAnswered429AndClosed) {
  start(std::nullopt, {}, [](server::ServerConfig& c) {
    c.idleTimeoutSeconds = 60;
    // Two separate limits: at most three connections open at a time, and a burst of six opened. No
    // test step here uses client_, since its connection would count towards both and shift the
    // numbers.
    c.limits.openConnectionsPerAddress = 3;
    c.limits.connectionsPerAddress = {0.1, 6};
  });
  const std::string request = "GET /get_top_scores HTTP/1.1\r\nHost: x\r\n\r\n";
  // The refusal must arrive without the client sending anything and be followed by the close. The
  // wait of 2 s is far below the 60 s idle time-out, so the time-out cannot be what closed the
  // connection.
  auto refusedAtOnce = [](RawConnection& c) {
    std::string reply = c.receive(2000);
    return reply.rfind("HTTP/1.1 429", 0) == 0 && reply.find("Retry-After: ") != std::string::npos &&
           c.closedByServer();
  };
  std::vector<std::unique_ptr<RawConnection>> held;
  for (int i = 0; i < 3; ++i) {
    held.push_back(std::make_unique<RawConnection>(server_->port()));
    ASSERT_TRUE(held.back()->send(request));
    EXPECT_EQ(held.back()->receive(300).rfind("HTTP/1.1 200", 0), 0u);
  }
  {
    RawConnection fourth(server_->port());  // sends nothing, and is not left to time out
    EXPECT_TRUE(refusedAtOnce(fourth));
  }
  held.pop_back();  // a place comes free
  // Gives the server a moment to notice the close. Until it does, the old connection may still
  // count as open and the next one could be refused.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  {
    RawConnection again(server_->port());
    ASSERT_TRUE(again.send(request));
    EXPECT_EQ(again.receive(300).rfind("HTTP/1.1 200", 0), 0u);
  }
  // Five connections opened so far (the refused one counts), of a burst of six: the seventh is refused.
  held.clear();
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  {
    RawConnection sixth(server_->port());  // answered, so it was taken before the next one opens
    ASSERT_TRUE(sixth.send(request));
    EXPECT_EQ(sixth.receive(300).rfind("HTTP/1.1 200", 0), 0u);
  }
  // The earlier connections have been closed by now, so the limit of three open ones is not what
  // refuses this one. It is the burst: three held, the refused fourth, `again` and `sixth` make
  // six.
  RawConnection seventh(server_->port());
  EXPECT_TRUE(refusedAtOnce(seventh));
}

TEST_F(ServerTest, FramingAProxyCouldReadOtherwiseIsRefusedAndClosed) {
  start();
  // A complete request placed behind a body whose end is ambiguous. Where a proxy and the server
  // disagree on that end, these bytes can become a request of their own, so the server must
  // neither answer it nor go on reading the connection.
  const std::string smuggled = "GET /get_user_score?user_id=Smuggled HTTP/1.1\r\nHost: x\r\n\r\n";
  struct Case {
    const char* what;
    std::string request;
  };
  const Case cases[] = {
      {"length beside chunked", "POST /submit_score HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n"
                                "Transfer-Encoding: chunked\r\n\r\n0\r\n\r\n" + smuggled},
      {"length twice", "POST /submit_score HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\nContent-Length: 60\r\n\r\n{}" +
                           smuggled},
      {"coding other than chunked", "POST /submit_score HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: gzip, chunked\r\n\r\n" +
                                        smuggled},
      {"negative length", "POST /submit_score HTTP/1.1\r\nHost: x\r\nContent-Length: -1\r\n\r\n" + smuggled},
      {"length not a number", "POST /submit_score HTTP/1.1\r\nHost: x\r\nContent-Length: 1x\r\n\r\n" + smuggled},
  };
  for (const Case& c : cases) {
    RawConnection conn(server_->port());
    ASSERT_TRUE(conn.send(c.request)) << c.what;
    std::string reply = conn.receive(2000);
    EXPECT_EQ(reply.rfind("HTTP/1.1 400", 0), 0u) << c.what << ": " << reply;
    // A second status line in the reply would mean that the trailing request was served. The log
    // check after the loop adds that its path does not appear there either.
    EXPECT_EQ(reply.find("HTTP/1.1 200"), std::string::npos) << c.what << ": " << reply;
    EXPECT_TRUE(conn.closedByServer()) << c.what;
  }
  EXPECT_FALSE(logged("Smuggled"));

  // A forged line cannot be written into the log.
  RawConnection forger(server_->port());
  // The path decodes to a line feed, a carriage return and an escape character. The log must show
  // them as \x0A, \x0D and \x1B, which keeps one request on one line.
  ASSERT_TRUE(forger.send("GET /x%0Apounceo-server:%20FAKE%20LINE%0D%1B[2J HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n"));
  EXPECT_EQ(forger.receive(2000).rfind("HTTP/1.1 404", 0), 0u);
  // Held for the rest of the test while log_ is walked. logged() takes the same mutex and must not
  // be called from here on.
  std::lock_guard lock(logMutex_);
  bool found = false;
  for (const std::string& line : log_) {
    EXPECT_EQ(line.find_first_of("\r\n\x1b"), std::string::npos) << line;
    found = found || line == "GET /x\\x0Apounceo-server: FAKE LINE\\x0D\\x1B[2J -> 404";
  }
  EXPECT_TRUE(found);
}

TEST_F(ServerTest, LargeBodiesShareOneBudgetSmallOnesAlwaysPass) {
  start(std::nullopt, {}, [](server::ServerConfig& c) {
    c.idleTimeoutSeconds = 60;
    // The budget of 64 KB holds one declared body of 40 KB but not two, as 80 KB would be needed.
    // It is the declared length that counts: the second sender is refused after sending a few
    // bytes.
    c.bodyBytesInFlight = 64 * 1024;
  });
  // Sends the headers and the first 12 bytes of the body, which belong to the declared length. To
  // finish such a body a sender adds 40 * 1024 - 12 more.
  auto declare = [](size_t bytes) {
    return "POST /check_and_add_user HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\nContent-Length: " +
           std::to_string(bytes) + "\r\n\r\n{\"user_id\":\"";
  };
  // Two slow senders hold the budget with 40 KB declared bodies: the first fits, the second not.
  RawConnection first(server_->port());
  ASSERT_TRUE(first.send(declare(40 * 1024)));
  // Silence means the request was let in and the server is waiting for the rest of the body. A
  // refusal would have brought a 503.
  EXPECT_EQ(first.receive(300), "");
  RawConnection second(server_->port());
  ASSERT_TRUE(second.send(declare(40 * 1024)));
  std::string reply = second.receive(2000);
  EXPECT_EQ(reply.rfind("HTTP/1.1 503", 0), 0u) << reply;
  EXPECT_NE(reply.find("Retry-After: 1"), std::string::npos) << reply;
  EXPECT_TRUE(second.closedByServer());
  // The game's small requests do not wait for the budget.
  EXPECT_TRUE(registerPlayer("Small", "Small"));
  // Once the first is gone, its share is free again.
  first.send(std::string(40 * 1024 - 12, 'a'));
  // The reply shows that the body was read to its end and its share given back, which the third
  // sender needs. The status is 400 because the text begins like an object but has no closing
  // quote or brace.
  EXPECT_EQ(first.receive(2000).rfind("HTTP/1.1 400", 0), 0u);  // not JSON, but read to its end
  RawConnection third(server_->port());
  ASSERT_TRUE(third.send(declare(40 * 1024)));
  EXPECT_EQ(third.receive(300), "");
  EXPECT_FALSE(third.closedByServer());
  // The refusal is in the once-a-second summary.
  const auto begin = std::chrono::steady_clock::now();
  while (!logged("1 large bodies past the budget from 127.0.0.1") &&
         std::chrono::steady_clock::now() - begin < std::chrono::seconds(3)) {
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(logged("1 large bodies past the budget from 127.0.0.1"));
  EXPECT_FALSE(logged("-> 503"));
}

// makeContent must run before content_ is used, and the test then passes content_ to start. Tests
// of a server without content leave it out.
class CatalogueTest : public ServerTest {
 protected:
  void makeContent(const std::string& catalogue) {
    content_ = dir_ / "content";
    // Each image has its own dimensions, so a width or height in the document tells which file it
    // was taken from.
    writeFile(content_ / "uploads/lady/hero.png", pngBytes(40, 30));
    writeFile(content_ / "uploads/lady/hero_small.png", pngBytes(20, 15));
    writeFile(content_ / "uploads/lady/bg.png", pngBytes(80, 60));
    writeFile(content_ / "uploads/lady/lady pack.zip", "PK package bytes");
    // Three files that must not be served: one inside the content folder but beside uploads, one
    // outside it altogether, and a link within uploads that leads to the outer one.
    writeFile(content_ / "secret.txt", "secret");
    writeFile(dir_ / "outside.txt", "outside");
    fs::create_symlink(dir_ / "outside.txt", content_ / "uploads/link.txt");
    writeFile(content_ / "catalogue.json", catalogue);
  }
  fs::path content_;
};

// Two usable entries and two that must be dropped: one names a file that does not exist, the other
// a path that leaves the uploads folder. The second has neither a date nor thumbnails, so the
// defaults show.
const char* kCatalogue = R"({"games": [
  {"title": "Lady", "assetName": "LadyHero", "publishDate": "2024-06-01T10:00:00.000Z",
   "gameid": "lady", "hero": "lady/hero.png", "heroThumbnail": "lady/hero_small.png",
   "background": "lady/bg.png", "package": "lady/lady pack.zip"},
  {"title": "Undated", "assetName": "U", "publishDate": null,
   "hero": "lady/hero.png", "background": "lady/bg.png", "package": "lady/lady pack.zip"},
  {"title": "Missing file", "assetName": "M",
   "hero": "lady/none.png", "background": "lady/bg.png", "package": "lady/lady pack.zip"},
  {"title": "Escapes", "assetName": "E",
   "hero": "../secret.txt", "background": "lady/bg.png", "package": "lady/lady pack.zip"}
]})";

TEST_F(CatalogueTest, DocumentLinksFilesThatAreServed) {
  makeContent(kCatalogue);
  start(content_);
  Reply r = get("/api/Pounceo?populate=*");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.contentType, "application/json");
  json doc = r.parsed();
  // The two faulty entries are left out and the rest is still served. Each is named in the log by
  // the path that was at fault.
  ASSERT_EQ(doc["data"].size(), 2u);
  EXPECT_EQ(doc["meta"]["pagination"]["total"], 2);
  EXPECT_TRUE(logged("\"lady/none.png\""));
  EXPECT_TRUE(logged("\"../secret.txt\""));

  const json& lady = doc["data"][0]["attributes"];
  EXPECT_EQ(lady["Title"], "Lady");
  EXPECT_EQ(lady["assetName"], "LadyHero");
  EXPECT_EQ(lady["publishDate"], "2024-06-01T10:00:00.000Z");
  // A null date leaves the member out altogether in this mode. In CMS mode it is kept as null,
  // which the paging test below checks.
  EXPECT_FALSE(doc["data"][1]["attributes"].contains("publishDate"));

  const json& heroThumb = lady["gg"]["data"]["attributes"]["formats"]["thumbnail"];
  EXPECT_EQ(heroThumb["width"], 20);
  EXPECT_EQ(heroThumb["height"], 15);
  EXPECT_EQ(lady["gg"]["data"]["attributes"]["width"], 40);
  // The entry names no background thumbnail, so the background itself stands in: the link must
  // deliver the 80 by 60 image.
  const json& bgThumb = lady["bg"]["data"]["attributes"]["formats"]["thumbnail"];
  const json& package = lady["ggPrefabAssetBundle"]["data"]["attributes"];
  EXPECT_TRUE(package["width"].is_null());

  struct Link {
    std::string url;
    std::string type;
    std::string bytes;
  };
  const std::vector<Link> links = {{heroThumb["url"], "image/png", pngBytes(20, 15)},
                                   {bgThumb["url"], "image/png", pngBytes(80, 60)},
                                   {package["url"], "application/zip", "PK package bytes"}};
  for (const auto& link : links) {
    ASSERT_EQ(link.url.rfind("/uploads/", 0), 0u) << link.url;
    auto res = client_->Get(link.url.c_str());
    ASSERT_TRUE(res) << link.url;
    EXPECT_EQ(res->status, 200) << link.url;
    EXPECT_EQ(res->get_header_value("Content-Type"), link.type);
    // The body is compared byte for byte and the declared length with it, so a file cut short or
    // changed on the way would show.
    EXPECT_EQ(res->get_header_value("Content-Length"), std::to_string(link.bytes.size()));
    EXPECT_EQ(res->body, link.bytes);
  }
  // The space in the file name is percent-encoded in the link, and the loop above has already
  // fetched the file by that link.
  EXPECT_EQ(package["url"], "/uploads/lady/lady%20pack.zip");

  // Without populate the links are not embedded.
  json bare = get("/api/Pounceo").parsed();
  EXPECT_FALSE(bare["data"][0]["attributes"].contains("gg"));
}

// Each reply carries its tag and how long caches may keep it; asked again with the tag (as
// the game and caching proxies do), the answer is a bodiless 304 until the content changes.
TEST_F(CatalogueTest, RepliesCarryTagsAndAnswerUnchangedWith304) {
  makeContent(kCatalogue);
  server::CatalogueOptions cms;
  cms.cms = true;
  start(content_, cms);
  struct Case {
    std::string path;
    httplib::Headers headers;
    int maxAge;
  };
  // Catalogue documents may be cached for 60 s and uploaded files for 3600 s. The paths and
  // encodings all differ in what is sent, so each case must have its own tag, which the size of
  // `tags` confirms after the loop.
  const std::vector<Case> cases = {
      {"/api/Pounceo?populate=*", {}, 60},
      {"/api/Pounceo?populate=*", {{"Accept-Encoding", "gzip"}}, 60},  // a tag of its own
      {"/api/Pounceo?populate=*&pagination[page]=2", {}, 60},
      {"/uploads/lady/lady%20pack.zip", {}, 3600},
      {"/uploads/lady/bg.png", {}, 3600},
  };
  std::set<std::string> tags;
  for (const auto& c : cases) {
    auto first = client_->Get(c.path.c_str(), c.headers);
    ASSERT_TRUE(first && first->status == 200) << c.path;
    const std::string tag = first->get_header_value("ETag");
    ASSERT_FALSE(tag.empty()) << c.path;
    tags.insert(tag);
    EXPECT_EQ(first->get_header_value("Cache-Control"), "public, max-age=" + std::to_string(c.maxAge)) << c.path;
    // Four forms of If-None-Match that must all count as a match: the tag alone, the tag in a
    // list, its weak form, and the star that matches whatever exists. The 304 repeats the tag.
    for (const std::string& asked : {tag, "\"other\", " + tag, "W/" + tag, std::string("*")}) {
      httplib::Headers conditional = c.headers;
      conditional.emplace("If-None-Match", asked);
      auto again = client_->Get(c.path.c_str(), conditional);
      ASSERT_TRUE(again) << c.path;
      EXPECT_EQ(again->status, 304) << c.path << " " << asked;
      EXPECT_EQ(again->body, "") << c.path;
      EXPECT_EQ(again->get_header_value("ETag"), tag) << c.path;
    }
    httplib::Headers stale = c.headers;
    // A tag the server did not issue gets the full reply again, with the same body as the first.
    stale.emplace("If-None-Match", "\"0000\"");
    auto changed = client_->Get(c.path.c_str(), stale);
    ASSERT_TRUE(changed) << c.path;
    EXPECT_EQ(changed->status, 200) << c.path;
    EXPECT_EQ(changed->body, first->body) << c.path;
  }
  EXPECT_EQ(tags.size(), cases.size());

  // An edited catalogue is a new document, with a new tag.
  const std::string before = get("/api/Pounceo?populate=*").parsed().dump();
  auto old = client_->Get("/api/Pounceo?populate=*");
  std::string edited = kCatalogue;
  // The search includes both quotes, so it finds the title and not "LadyHero". The catalogue is
  // rewritten while the server runs, and the next request has to pick it up without a restart.
  edited.replace(edited.find("\"Lady\""), 6, "\"Lady 2\"");
  writeFile(content_ / "catalogue.json", edited);
  auto now = client_->Get("/api/Pounceo?populate=*", {{"If-None-Match", old->get_header_value("ETag")}});
  ASSERT_TRUE(now);
  EXPECT_EQ(now->status, 200);
  EXPECT_NE(now->get_header_value("ETag"), old->get_header_value("ETag"));
  EXPECT_NE(json::parse(now->body).dump(), before);
}

TEST_F(CatalogueTest, NoContentListsNothingAndBrokenCatalogueIsReported) {
  start();
  EXPECT_EQ(get("/api/Pounceo?populate=*").parsed()["data"], json::array());
  // The first server is stopped before the second starts on the same data file.
  server_.reset();

  // The text ends inside the array, so the catalogue cannot be parsed. The server must start all
  // the same and report the fault per request, as a 500 with a JSON error and a line in the log.
  makeContent(R"({"games": [)");
  start(content_);
  Reply r = get("/api/Pounceo?populate=*");
  EXPECT_EQ(r.status, 500);
  EXPECT_TRUE(r.parsed()["error"].is_string());
  EXPECT_TRUE(logged("catalogue unavailable"));
}

// A page on another origin: the browser's preflight before a JSON POST is answered with what
// the path takes, and the GET and POST answers (errors too) let that page read them. The
// browser build's own files stay same-origin only.
TEST_F(CatalogueTest, PagesOnOtherOriginsCanCallTheCompetitionAndCatalogue) {
  makeContent(kCatalogue);
  start(content_);
  const httplib::Headers origin = {{"Origin", "https://elsewhere.example"}};
  // Sends what a browser asks before the real request: the method it wants to use and, if there
  // are any, the extra headers. An empty list leaves the header out.
  auto preflight = [&](const char* path, const char* method, const char* headers) {
    httplib::Headers h = origin;
    h.emplace("Access-Control-Request-Method", method);
    if (*headers) h.emplace("Access-Control-Request-Headers", headers);
    return client_->Options(path, h);
  };
  struct Case {
    const char* path;
    const char* method;
    const char* methods;
  };
  for (const Case& c : {Case{"/submit_score", "POST", "POST"}, Case{"/check_and_add_user", "POST", "POST"},
                        Case{"/get_top_scores", "GET", "GET, HEAD"}, Case{"/api/Pounceo", "GET", "GET, HEAD"},
                        Case{"/uploads/lady/hero.png", "GET", "GET, HEAD"}}) {
    auto r = preflight(c.path, c.method, "content-type, if-none-match");
    ASSERT_TRUE(r) << c.path;
    EXPECT_EQ(r->status, 204) << c.path;
    EXPECT_EQ(r->get_header_value("Access-Control-Allow-Origin"), "*") << c.path;
    EXPECT_EQ(r->get_header_value("Access-Control-Allow-Methods"), c.methods) << c.path;
    EXPECT_EQ(r->get_header_value("Access-Control-Allow-Headers"), "content-type, if-none-match") << c.path;
  }
  // Header lists that are not plain names are not echoed; unknown paths have no preflight.
  auto odd = preflight("/submit_score", "POST", "x\"evil\"");
  ASSERT_TRUE(odd);
  EXPECT_FALSE(odd->has_header("Access-Control-Allow-Headers"));
  auto unknown = preflight("/nowhere", "GET", "");
  ASSERT_TRUE(unknown);
  EXPECT_EQ(unknown->status, 404);

  ASSERT_TRUE(registerPlayer("p1", "Paws"));
  auto posted = client_->Post("/submit_score", origin, json{{"user_id", "p1"}, {"score", 9}}.dump(), "application/json");
  ASSERT_TRUE(posted);
  EXPECT_EQ(posted->status, 200);
  EXPECT_EQ(posted->get_header_value("Access-Control-Allow-Origin"), "*");
  // The last path has no user_id and is therefore an error reply. It needs the header too, or the
  // page's script could not read the message.
  for (const char* path : {"/get_user_score?user_id=p1", "/api/Pounceo?populate=*", "/uploads/lady/hero.png",
                           "/get_user_score"}) {
    auto r = client_->Get(path, origin);
    ASSERT_TRUE(r) << path;
    EXPECT_EQ(r->get_header_value("Access-Control-Allow-Origin"), "*") << path << " " << r->status;
    EXPECT_EQ(r->get_header_value("Cross-Origin-Resource-Policy"), "cross-origin") << path;
  }
  EXPECT_EQ(json::parse(client_->Get("/get_user_score?user_id=p1", origin)->body)["score"], 9);
  // The status does not matter here, only that the reply lacks the header that would open it to
  // other origins.
  auto page = client_->Get("/play/", origin);
  ASSERT_TRUE(page);
  EXPECT_FALSE(page->has_header("Access-Control-Allow-Origin"));
}

TEST_F(CatalogueTest, PathsOutsideUploadsAreRefused) {
  makeContent(kCatalogue);
  start(content_);
  // Shows first that a proper path under uploads is served, so the 404s below come from the paths
  // and not from a server without content.
  ASSERT_EQ(get("/uploads/lady/bg.png").status, 200);
  // Ways out of the folder: dot segments plain, percent-encoded and in mid-path, absolute paths
  // behind a double or encoded slash, the link, a folder in place of a file, a NUL before a second
  // extension, and files beside uploads. All get the same 404, which does not tell whether the
  // target exists.
  for (const char* path : {"/uploads/../secret.txt", "/uploads/%2e%2e/secret.txt",
                           "/uploads/lady/../../secret.txt", "/uploads/lady/%2E%2E/%2E%2E/secret.txt",
                           "/uploads/./lady/bg.png", "/uploads//etc/passwd", "/uploads/%2Fetc%2Fpasswd",
                           "/uploads/link.txt", "/uploads/lady", "/uploads/lady/bg.png%00.txt",
                           "/catalogue.json", "/secret.txt"}) {
    Reply r = get(path);
    EXPECT_EQ(r.status, 404) << path;
    EXPECT_EQ(r.body.find("secret"), std::string::npos) << path;
    EXPECT_EQ(r.body.find("outside"), std::string::npos) << path;
  }
}

// Width and height from a PNG's header bytes.
std::pair<int, int> pngHeaderSize(const std::string& png) {
  // Puts four bytes together, most significant first. The cast to uint8_t matters where char is
  // signed: 245 is stored as 0xf5 and would otherwise be extended to a negative number and spoil
  // the higher bytes. at() throws when the data is too short.
  auto be32 = [&](size_t at) {
    return static_cast<int>((uint32_t(uint8_t(png.at(at))) << 24) | (uint32_t(uint8_t(png.at(at + 1))) << 16) |
                            (uint32_t(uint8_t(png.at(at + 2))) << 8) | uint32_t(uint8_t(png.at(at + 3))));
  };
  return {be32(16), be32(20)};
}

TEST_F(CatalogueTest, CmsModePagesAndMakesRenditionsOnlyForLargeRasterImages) {
  content_ = dir_ / "content";
  writeFile(content_ / "uploads/big.png", testing_support::solidPng(1920, 1080, 0xff3fd2ffu));
  writeFile(content_ / "uploads/small.png", testing_support::solidPng(200, 100, 0xff3fd2ffu));
  writeFile(content_ / "uploads/hero.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64"/>)");
  writeFile(content_ / "uploads/game.pkg", "PK package bytes");
  json games = json::array();
  // 27 games fill one page of 25 and leave two for the next. Even ones have the large background
  // and odd ones the small one, so the first two entries cover both cases, and game 3 has a null
  // date.
  for (int i = 0; i < 27; ++i)
    games.push_back({{"title", "Game " + std::to_string(i)}, {"assetName", "hero"},
                     {"publishDate", i == 3 ? json(nullptr) : json("2024-06-01T10:00:00.000Z")},
                     {"hero", "hero.svg"}, {"background", i % 2 ? "small.png" : "big.png"},
                     {"backgroundThumbnail", "small.png"}, {"package", "game.pkg"}});
  writeFile(content_ / "catalogue.json", json{{"games", games}}.dump());
  start(content_, server::CatalogueOptions{true, "https://cdn.example", 25});

  Reply first = get("/api/Pounceo?populate=*");
  ASSERT_EQ(first.status, 200) << first.body;
  EXPECT_EQ(first.contentType, "application/json; charset=utf-8");
  auto packed = client_->Get("/api/Pounceo?populate=*", httplib::Headers{{"Accept-Encoding", "gzip"}});
  ASSERT_TRUE(packed);
  EXPECT_EQ(packed->get_header_value("Content-Encoding"), "gzip");
  // The client unpacks the reply before the comparison, so this checks that the compressed and the
  // plain document have the same content.
  EXPECT_EQ(packed->body, first.body);  // the client decodes it
  json doc = first.parsed();
  EXPECT_EQ(doc["data"].size(), 25u);
  EXPECT_EQ(doc["meta"]["pagination"], (json{{"page", 1}, {"pageSize", 25}, {"pageCount", 2}, {"total", 27}}));
  // Compares the raw text, because the order of members is lost once it is parsed: nlohmann's json
  // keeps them sorted by name.
  EXPECT_EQ(first.body.find(R"({"data":[{"id":1,"attributes":{"Title":"Game 0","assetName":"hero","createdAt":)"), 0u);
  EXPECT_TRUE(doc["data"][3]["attributes"].contains("publishDate"));
  EXPECT_TRUE(doc["data"][3]["attributes"]["publishDate"].is_null());
  const json& package = doc["data"][0]["attributes"]["ggPrefabAssetBundle"]["data"]["attributes"];
  EXPECT_EQ(package["mime"], "application/zip");
  EXPECT_EQ(package["url"], "https://cdn.example/uploads/game.pkg");

  // SVG and images within 245x156 have no renditions; a 1920x1080 one gets all four.
  EXPECT_TRUE(doc["data"][0]["attributes"]["gg"]["data"]["attributes"]["formats"].is_null());
  EXPECT_TRUE(doc["data"][0]["attributes"]["gg"]["data"]["attributes"]["width"].is_null());
  // The 200 by 100 background is already small enough. The entry also names a thumbnail file, and
  // "formats" is still null in this mode.
  EXPECT_TRUE(doc["data"][1]["attributes"]["bg"]["data"]["attributes"]["formats"].is_null());
  const json& formats = doc["data"][0]["attributes"]["bg"]["data"]["attributes"]["formats"];
  // The image is scaled to fit and the height rounded. For 1920 by 1080 a width of 245 gives
  // 137.8, so 138; 500 gives 281.25, so 281; 750 gives 421.9, so 422; and 1000 gives 562.5, so
  // 563.
  const std::map<std::string, std::pair<int, int>> sizes = {
      {"thumbnail", {245, 138}}, {"small", {500, 281}}, {"medium", {750, 422}}, {"large", {1000, 563}}};
  ASSERT_EQ(formats.size(), sizes.size()) << formats.dump();
  for (const auto& [name, size] : sizes) {
    const json& r = formats.at(name);
    EXPECT_EQ((std::pair<int, int>{r["width"], r["height"]}), size) << name;
    const std::string url = r["url"];
    const std::string cdn = "https://cdn.example";
    ASSERT_EQ(url.rfind(cdn + "/uploads/", 0), 0u) << url;
    auto res = client_->Get(url.substr(cdn.size()).c_str());  // the CDN is this server
    ASSERT_TRUE(res) << url;
    EXPECT_EQ(res->status, 200) << url;
    EXPECT_EQ(res->get_header_value("Content-Type"), "image/png");
    // Reads the size from the delivered file itself, so the document's numbers are checked against
    // the real image and not against one another.
    EXPECT_EQ(pngHeaderSize(res->body), size) << name;
    EXPECT_EQ(r["sizeInBytes"], res->body.size()) << name;
  }

  // Later pages, another page size, and what a CMS refuses.
  json second = get("/api/Pounceo?populate=*&pagination[page]=2").parsed();
  EXPECT_EQ(second["data"].size(), 2u);
  EXPECT_EQ(second["data"][0]["attributes"]["Title"], "Game 25");
  EXPECT_EQ(second["meta"]["pagination"]["page"], 2);
  // The brackets are percent-encoded this time and must mean the same. With pages of 10, the third
  // holds 27 - 20 = 7 entries.
  json tens = get("/api/Pounceo?populate=*&pagination%5Bpage%5D=3&pagination%5BpageSize%5D=10").parsed();
  EXPECT_EQ(tens["data"].size(), 7u);
  EXPECT_EQ(tens["meta"]["pagination"], (json{{"page", 3}, {"pageSize", 10}, {"pageCount", 3}, {"total", 27}}));
  // A page past the end is an empty list and not an error, unlike the page numbers and sizes
  // below, which are not positive whole numbers.
  EXPECT_EQ(get("/api/Pounceo?populate=*&pagination[page]=9").parsed()["data"].size(), 0u);
  for (const char* bad : {"pagination[page]=0", "pagination[page]=x", "pagination[pageSize]=-1"})
    EXPECT_EQ(get(std::string("/api/Pounceo?populate=*&") + bad).status, 400) << bad;
}

TEST_F(ServerTest, DataFileFromBeforeRanksIsCarriedOver) {
  // The tables as they were before ranks: no "listed" column, no per-score counts.
  sqlite3* db = nullptr;
  // Runs before start, so the server finds existing tables of the older shape and has to bring
  // them up to date when it opens the file.
  ASSERT_EQ(sqlite3_open(data_.c_str(), &db), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(db,
                         "CREATE TABLE players (user_id TEXT PRIMARY KEY, name TEXT NOT NULL, created_at TEXT NOT NULL);"
                         "CREATE TABLE bans (user_id TEXT PRIMARY KEY, banned_at TEXT NOT NULL);"
                         "CREATE TABLE scores (user_id TEXT PRIMARY KEY, score INTEGER NOT NULL,"
                         " achieved INTEGER NOT NULL, achieved_at TEXT NOT NULL);"
                         "CREATE INDEX scores_rank ON scores (score DESC, achieved ASC);"
                         "INSERT INTO players VALUES ('A', 'a', 't'), ('B', 'b', 't'), ('C', 'c', 't');"
                         "INSERT INTO bans VALUES ('B', 't');"
                         "INSERT INTO scores VALUES ('A', 5, 1, 't'), ('B', 9, 2, 't'), ('C', 5, 3, 't');",
                         nullptr, nullptr, nullptr),
            SQLITE_OK);
  sqlite3_close(db);
  start();
  EXPECT_EQ(get("/get_top_scores").parsed(),
            (json::array({{{"name", "a"}, {"score", 5}}, {{"name", "c"}, {"score", 5}}})));
  // A and C both have 5 and A reached it first, so C is second. B's 9 is not counted, because the
  // ban recorded in the old file must carry over.
  EXPECT_EQ(get("/get_user_score?user_id=C").parsed(), (json{{"score", 5}, {"rank", 2}}));
  ASSERT_TRUE(server::unbanPlayer(data_, "B").ok);
  // With the ban lifted, B leads with 9 and moves A to second and C to third. The counts built
  // from the old rows have to follow a later change as well.
  EXPECT_EQ(get("/get_user_score?user_id=C").parsed(), (json{{"score", 5}, {"rank", 3}}));
  EXPECT_EQ(get("/get_user_score?user_id=B").parsed(), (json{{"score", 9}, {"rank", 1}}));
}

// Needs neither the fixture nor a running server: runCli is called in this process with string
// streams in place of standard output and error, and its return value is the exit status.
TEST(ServerCli, ExitStatusAndAdminCommands) {
  fs::path dir = fs::temp_directory_path() / ("pounceo_server_cli_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::string data = (dir / "d.sqlite").string();
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  // Status 2 stands for a command line or input file that is refused, 1 for a valid command that
  // fails when carried out, and 0 for success. Every case that would start a server holds a fault,
  // so the call returns instead of serving.
  const std::vector<Case> cases = {
      {{}, 2},
      {{"--port", "0"}, 2},
      {{"--port", "70000", "--data", data}, 2},
      {{"--port", "0", "--data", data, "--content", (dir / "none").string()}, 2},
      {{"--port", "0", "--data", data, "--control", (dir / "none.json").string()}, 2},
      {{"ban", "--data", data}, 2},
      {{"ban", "X"}, 2},
      {{"competition", "maybe", "--data", data}, 2},
      {{"unban", "X", "--data", data, "--port", "1"}, 2},
      {{"ban", "X", "--data", data, "--cms"}, 2},
      {{"--port", "0", "--data", data, "--files-url", "ftp://cdn.example"}, 2},
      {{"--port", "0", "--data", data, "--files-url", "https://cdn.example/"}, 2},
      {{"--bogus"}, 2},
      {{"--help"}, 0},
      {{"--port", "0", "--data", data, "--database", data}, 2},
      {{"--port", "0", "--threads", "0", "--data", data}, 2},
      {{"--port", "0", "--data", data, "--max-score", "-1"}, 2},
      {{"--port", "0", "--data", data, "--submissions-per-player", "fast"}, 2},
      {{"--port", "0", "--data", data, "--registrations-per-address", "1/0"}, 2},
      {{"--port", "0", "--data", data, "--trusted-proxy", "proxy.example"}, 2},
      {{"--port", "0", "--listen", "localhost", "--data", data}, 1},  // not a numeric address
      {{"ban", "X", "--database", "postgresql://nobody@127.0.0.1:1/none"}, 1},
      {{"ban", "X", "--data", data}, 0},
      {{"ban", "Y", "--database", data}, 0},
      {{"unban", "X", "--data", data}, 0},
      {{"competition", "off", "--data", data}, 0},
  };
  for (const auto& c : cases) {
    // The first element is the program name, as in a real argv. The pointers refer to strings in
    // c.args, which outlive the call.
    std::vector<const char*> argv = {"pounceo-server"};
    std::string joined;
    for (const auto& a : c.args) {
      argv.push_back(a.c_str());
      joined += a + " ";
    }
    std::ostringstream out, err;
    EXPECT_EQ(server::runCli(static_cast<int>(argv.size()), argv.data(), out, err), c.status)
        << joined << "\n" << err.str();
    // A refused command line must also say something on the error stream, not just return its
    // status.
    if (c.status == 2) {
      EXPECT_FALSE(err.str().empty()) << joined;
    }
  }
  fs::remove_all(dir);
}

}  // namespace
