// Load and latency figures for the competition server (figures for notes, not a test).
//
//   server_load seed --database DB --players N        fill a store with N scored players
//   server_load load --port P[,P2...] --players N [--clients 200] [--seconds 60]
//                                                     5% registrations, 30% submissions, 35%
//                                                     top-ten and 30% own-score reads; with
//                                                     several ports the clients are spread
//                                                     over them, as by a load balancer
//   server_load slow --port P [--held 1000] [--requests 200] [--drip 0]
//                                                     normal requests while connections idle;
//                                                     with --drip 1 the held ones send a header
//                                                     byte every 2 s (never idle) and the
//                                                     requests are spread over 15 s, past the
//                                                     server's bound on a request's arrival
//   server_load rank --database DB --players N [--reads 2000]
//                                                     own-rank reads outside the top ten
//   server_load flood --port P [--clients 64] [--seconds 20] [--from 127.0.0.2]
//                                                     registrations of new players from every
//                                                     client as fast as they are answered
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <libpq-fe.h>
#include <sqlite3.h>

#include "server/PgStore.h"
#include "server/Store.h"

namespace {

using Clock = std::chrono::steady_clock;

struct Args {
  std::string mode, database, from;
  std::vector<int> ports;
  int port = 0, players = 1000000, clients = 200, seconds = 60, held = 1000, requests = 200, reads = 2000, drip = 0;
};

Args parse(int argc, char** argv) {
  Args a;
  if (argc > 1) a.mode = argv[1];
  for (int i = 2; i + 1 < argc; i += 2) {
    std::string k = argv[i], v = argv[i + 1];
    if (k == "--database") a.database = v;
    else if (k == "--port") {
      for (size_t at = 0; at < v.size();) {
        size_t comma = std::min(v.find(',', at), v.size());
        a.ports.push_back(std::atoi(v.substr(at, comma - at).c_str()));
        at = comma + 1;
      }
      a.port = a.ports.empty() ? 0 : a.ports.front();
    }
    else if (k == "--players") a.players = std::atoi(v.c_str());
    else if (k == "--clients") a.clients = std::atoi(v.c_str());
    else if (k == "--seconds") a.seconds = std::atoi(v.c_str());
    else if (k == "--held") a.held = std::atoi(v.c_str());
    else if (k == "--requests") a.requests = std::atoi(v.c_str());
    else if (k == "--reads") a.reads = std::atoi(v.c_str());
    else if (k == "--drip") a.drip = std::atoi(v.c_str());
    else if (k == "--from") a.from = v;
  }
  return a;
}

// Score of seeded player i: spread evenly over 0..300, like rounds of a 30-second game.
std::string seededScore(const std::string& i) { return "((" + i + ") * 7919 % 301)"; }

// Runs the seed as one script. sqlite3_exec stops at the first error and closing the connection
// then rolls back the open transaction, so a failure before COMMIT leaves no partial seed.
bool seedSqlite(const Args& a) {
  sqlite3* db = nullptr;
  if (sqlite3_open(a.database.c_str(), &db) != SQLITE_OK) return false;
  const std::string n = std::to_string(a.players);
  // Players are p0 to p(N-1), and score and order come from the number in the id: p1 gets 7919 %
  // 301 = 93 and achieved 2. The count tables are rebuilt once scores is filled; with integer
  // division by 4096, p4094 (achieved 4095) lands in block 0 and p4095 in block 1.
  const std::string sql =
      "BEGIN;"
      "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < " + n + " - 1)"
      " INSERT INTO players (user_id, name, created_at) SELECT 'p' || i, 'Player ' || i, '2026-01-01T00:00:00Z' FROM n;"
      "INSERT INTO scores (user_id, score, achieved, achieved_at, listed)"
      " SELECT user_id, " + seededScore("CAST(substr(user_id, 2) AS INTEGER)") +
      ", CAST(substr(user_id, 2) AS INTEGER) + 1, '2026-01-01T00:00:00Z', 1 FROM players;"
      "DELETE FROM score_counts;"
      "INSERT INTO score_counts (score, players) SELECT score, count(*) FROM scores WHERE listed = 1 GROUP BY score;"
      "DELETE FROM tie_counts;"
      "INSERT INTO tie_counts (score, block, players) SELECT score, achieved / 4096, count(*) FROM scores"
      " WHERE listed = 1 GROUP BY score, achieved / 4096;"
      "COMMIT; ANALYZE;";
  char* error = nullptr;
  bool ok = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, &error) == SQLITE_OK;
  if (!ok) std::fprintf(stderr, "seed: %s\n", error);
  sqlite3_free(error);
  sqlite3_close(db);
  return ok;
}

// Each PQexec below commits on its own, so unlike the SQLite seed a failure keeps the steps
// already done.
bool seedPostgres(const Args& a) {
  PGconn* c = PQconnectdb(a.database.c_str());
  const std::string last = std::to_string(a.players - 1);
  // The empty places are filled once the strings exist, and those strings must outlive the loop.
  // VACUUM has its own entry because PostgreSQL refuses it inside a transaction block, which
  // several statements in one PQexec would form.
  const char* steps[] = {
      nullptr, nullptr, nullptr, nullptr, "VACUUM ANALYZE",
  };
  std::string players = "INSERT INTO players (user_id, name) SELECT 'p' || i, 'Player ' || i FROM generate_series(0, " +
                        last + ") i";
  std::string scores = "INSERT INTO scores (user_id, score, achieved) SELECT 'p' || i, " + seededScore("i::bigint") +
                       ", nextval('score_order') FROM generate_series(0, " + last + ") i";
  // A score that already has a row gets the fresh total instead of failing on a duplicate key.
  std::string counts =
      "INSERT INTO score_counts (score, players) SELECT score, count(*) FROM scores WHERE listed GROUP BY score"
      " ON CONFLICT (score) DO UPDATE SET players = excluded.players";
  std::string ties =
      "INSERT INTO tie_counts (score, block, players) SELECT score, achieved / 4096, count(*) FROM scores"
      " WHERE listed GROUP BY score, achieved / 4096"
      " ON CONFLICT (score, block) DO UPDATE SET players = excluded.players";
  steps[0] = players.c_str();
  steps[1] = scores.c_str();
  steps[2] = counts.c_str();
  steps[3] = ties.c_str();
  bool ok = PQstatus(c) == CONNECTION_OK;
  for (const char* sql : steps) {
    if (!ok) break;
    PGresult* r = PQexec(c, sql);
    ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
  }
  if (!ok) std::fprintf(stderr, "seed: %s\n", PQerrorMessage(c));
  PQfinish(c);
  return ok;
}

int seed(const Args& a) {
  std::string error;
  auto store = server::Store::open(a.database, error);  // makes the schema
  if (!store) {
    std::fprintf(stderr, "seed: %s\n", error.c_str());
    return 1;
  }
  store.reset();
  const auto t0 = Clock::now();
  bool ok = server::isPostgresAddress(a.database) ? seedPostgres(a) : seedSqlite(a);
  std::printf("seeded %d players in %.1f s\n", a.players, std::chrono::duration<double>(Clock::now() - t0).count());
  return ok ? 0 : 1;
}

// One keep-alive HTTP/1.1 connection with blocking reads.
class Connection {
 public:
  // `from`: a loopback address to connect from (127.0.0.2), so the server sees another client.
  explicit Connection(int port, std::string from = {}) : port_(port), from_(std::move(from)) {}
  ~Connection() { close(); }
  bool open() {
    close();
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(port_));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    int yes = 1;
    setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
    if (!from_.empty()) {
      sockaddr_in source{};
      source.sin_family = AF_INET;
      inet_pton(AF_INET, from_.c_str(), &source.sin_addr);
      if (::bind(fd_, reinterpret_cast<sockaddr*>(&source), sizeof source) != 0) return false;
    }
    return ::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  }
  void close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    buffer_.clear();
  }
  // True while the peer has not closed the connection (reads nothing that is waiting).
  bool openByPeer() const {
    char byte;
    ssize_t n = ::recv(fd_, &byte, 1, MSG_PEEK | MSG_DONTWAIT);
    return fd_ >= 0 && (n > 0 || (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)));
  }
  bool sendAll(const std::string& bytes) {
    size_t at = 0;
    while (at < bytes.size()) {
      ssize_t n = ::send(fd_, bytes.data() + at, bytes.size() - at, MSG_NOSIGNAL);
      if (n <= 0) return false;
      at += static_cast<size_t>(n);
    }
    return true;
  }
  // The status of one exchange; 0 when the connection failed.
  int exchange(const std::string& request) {
    if (fd_ < 0 && !open()) return 0;
    if (!sendAll(request)) return 0;
    size_t end;
    while ((end = buffer_.find("\r\n\r\n")) == std::string::npos) {
      if (!fill()) return 0;
    }
    int status = std::atoi(buffer_.c_str() + 9);
    size_t length = 0;
    const char* cl = strcasestr(buffer_.c_str(), "\r\nContent-Length:");
    if (cl && static_cast<size_t>(cl - buffer_.c_str()) < end) length = std::strtoul(cl + 17, nullptr, 10);
    bool closing = strcasestr(buffer_.substr(0, end).c_str(), "\r\nConnection: close") != nullptr;
    while (buffer_.size() < end + 4 + length) {
      if (!fill()) return 0;
    }
    buffer_.erase(0, end + 4 + length);
    if (closing) close();
    return status;
  }

 private:
  bool fill() {
    char chunk[16384];
    ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
    if (n <= 0) return false;
    buffer_.append(chunk, static_cast<size_t>(n));
    return true;
  }
  int port_;
  std::string from_;
  int fd_ = -1;
  std::string buffer_;
};

std::string getRequest(const std::string& path) { return "GET " + path + " HTTP/1.1\r\nHost: bench\r\n\r\n"; }
std::string postRequest(const std::string& path, const std::string& body) {
  return "POST " + path + " HTTP/1.1\r\nHost: bench\r\nContent-Type: application/json\r\nContent-Length: " +
         std::to_string(body.size()) + "\r\n\r\n" + body;
}

// Picks an element by rank without interpolating, and reorders v while doing so: of 5 samples p =
// 0.5 gives index 2, and of 50 samples p = 0.99 gives 49, the slowest. The cap keeps p = 1 inside
// the vector.
double percentile(std::vector<double>& v, double p) {
  if (v.empty()) return 0;
  size_t k = std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())));
  std::nth_element(v.begin(), v.begin() + static_cast<long>(k), v.end());
  return v[k];
}

// Takes its own copy because percentile reorders it; seconds = 0 means no rate was measured and
// prints 0 rps.
void report(const char* what, std::vector<double> ms, double seconds) {
  double p50 = percentile(ms, 0.5), p99 = percentile(ms, 0.99);
  double max = ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end());
  std::printf("%-12s %9zu req %9.0f rps   p50 %7.2f ms   p99 %7.2f ms   max %8.2f ms\n", what, ms.size(),
              seconds > 0 ? static_cast<double>(ms.size()) / seconds : 0, p50, p99, max);
}

int load(const Args& a) {
  enum Kind { Register, Submit, Top, Own, Kinds };
  struct PerClient {
    std::vector<double> ms[Kinds];
    long errors = 0;
  };
  std::vector<PerClient> results(static_cast<size_t>(a.clients));
  std::atomic<bool> stop{false};
  std::vector<std::thread> clients;
  for (int c = 0; c < a.clients; ++c) {
    clients.emplace_back([&, c] {
      PerClient& mine = results[static_cast<size_t>(c)];
      for (auto& v : mine.ms) v.reserve(200000);
      std::mt19937 rng(static_cast<unsigned>(c) * 7919u + 1u);
      std::uniform_int_distribution<int> player(0, a.players - 1), score(0, 320), pick(0, 99);
      Connection conn(a.ports[static_cast<size_t>(c) % a.ports.size()]);
      int registered = 0;
      const std::string prefix = "r" + std::to_string(::time(nullptr) % 1000000) + "c" + std::to_string(c) + "x";
      while (!stop.load(std::memory_order_relaxed)) {
        const std::string id = "p" + std::to_string(player(rng));
        const int roll = pick(rng);
        const Kind kind = roll < 5 ? Register : roll < 35 ? Submit : roll < 70 ? Top : Own;
        const std::string request =
            kind == Register ? postRequest("/check_and_add_user", "{\"user_id\":\"" + prefix + std::to_string(registered++) +
                                                                    "\",\"name\":\"cat\"}")
            : kind == Submit ? postRequest("/submit_score", "{\"user_id\":\"" + id + "\",\"score\":" + std::to_string(score(rng)) + "}")
            : kind == Top  ? getRequest("/get_top_scores?user_id=" + id)
                           : getRequest("/get_user_score?user_id=" + id);
        const auto t0 = Clock::now();
        const int status = conn.exchange(request);
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        if (status != 200) {
          ++mine.errors;
          conn.close();
          continue;
        }
        mine.ms[kind].push_back(ms);
      }
    });
  }
  const auto t0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(a.seconds));
  stop = true;
  for (auto& t : clients) t.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  std::vector<double> all, byKind[Kinds];
  long errors = 0;
  for (auto& r : results) {
    for (int k = 0; k < Kinds; ++k) {
      byKind[k].insert(byKind[k].end(), r.ms[k].begin(), r.ms[k].end());
      all.insert(all.end(), r.ms[k].begin(), r.ms[k].end());
    }
    errors += r.errors;
  }
  std::printf("%d clients, %.1f s, errors %ld\n", a.clients, seconds, errors);
  report("all", all, seconds);
  report("register", byKind[Register], seconds);
  report("submit", byKind[Submit], seconds);
  report("top ten", byKind[Top], seconds);
  report("own score", byKind[Own], seconds);
  return errors == 0 ? 0 : 1;
}

int slow(const Args& a) {
  std::vector<std::unique_ptr<Connection>> held;
  int opened = 0;
  for (int i = 0; i < a.held; ++i) {
    auto c = std::make_unique<Connection>(a.port);
    // Without the blank line that ends the headers the request never completes. A connection that
    // failed stays in the list but is not counted as opened.
    if (c->open() && c->sendAll("GET /get_top_scores HTTP/1.1\r\nHost: bench\r\nX-Slow: ")) ++opened;
    held.push_back(std::move(c));
  }
  std::printf("%d of %d connections held with unfinished headers%s\n", opened, a.held,
              a.drip ? ", each sending one more header byte every 2 s" : "");
  std::atomic<bool> done{false};
  // The thread is started in either case; without --drip its loop ends at once. Until it is joined
  // it alone uses the held connections.
  std::thread dripper([&] {
    while (a.drip && !done) {
      for (int t = 0; t < 20 && !done; ++t) std::this_thread::sleep_for(std::chrono::milliseconds(100));
      for (auto& c : held) c->sendAll("a");
    }
  });
  // With --drip 1 and 200 requests the gap is 15000 / 200 = 75 ms; max avoids a division by zero
  // when --requests is 0.
  const auto gap = std::chrono::milliseconds(a.drip ? 15000 / std::max(1, a.requests) : 10);
  std::vector<double> ms;
  int errors = 0;
  for (int i = 0; i < a.requests; ++i) {
    Connection conn(a.port);  // a fresh connection each time, as a new client would
    const auto t0 = Clock::now();
    int status = conn.exchange(getRequest("/get_top_scores?user_id=p1"));
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    if (status != 200) ++errors;
    std::this_thread::sleep_for(gap);
  }
  done = true;
  dripper.join();
  // Checked after the join, when nothing writes to these sockets any more. The count is only
  // printed; the exit status depends on errors alone.
  const long stillOpen = std::count_if(held.begin(), held.end(), [](const auto& c) { return c->openByPeer(); });
  std::printf("errors %d; held connections still open at the end: %ld\n", errors, stillOpen);
  report("normal", ms, 0);
  return errors == 0 ? 0 : 1;
}

int flood(const Args& a) {
  std::atomic<long> accepted{0}, refused{0}, other{0};
  std::atomic<bool> stop{false};
  std::vector<std::thread> clients;
  for (int c = 0; c < a.clients; ++c) {
    clients.emplace_back([&, c] {
      Connection conn(a.port, a.from);
      for (long n = 0; !stop.load(std::memory_order_relaxed); ++n) {
        const std::string id = "f" + std::to_string(c) + "x" + std::to_string(n);
        const int status = conn.exchange(
            postRequest("/check_and_add_user", "{\"user_id\":\"" + id + "\",\"name\":\"Flooder\"}"));
        (status == 200 ? accepted : status == 429 ? refused : other)++;
        if (status != 200 && status != 429) conn.close();
      }
    });
  }
  const auto t0 = Clock::now();
  std::this_thread::sleep_for(std::chrono::seconds(a.seconds));
  stop = true;
  for (auto& t : clients) t.join();
  const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
  std::printf("registration flood, %d connections, %.1f s: %ld registered, %ld refused (429), %ld other;"
              " %.0f answers/s\n",
              a.clients, seconds, accepted.load(), refused.load(), other.load(),
              static_cast<double>(accepted + refused + other) / seconds);
  return 0;
}

int rank(const Args& a) {
  std::string error;
  auto store = server::Store::open(a.database, error);
  if (!store) {
    std::fprintf(stderr, "rank: %s\n", error.c_str());
    return 1;
  }
  std::mt19937 rng(42);
  std::uniform_int_distribution<int> player(0, a.players - 1);
  std::vector<double> ms;
  long long deepest = 0;
  for (int i = 0; i < a.reads; ++i) {
    const std::string id = "p" + std::to_string(player(rng));
    const auto t0 = Clock::now();
    auto s = store->standing(id);
    ms.push_back(std::chrono::duration<double, std::milli>(Clock::now() - t0).count());
    if (!s || !s->rank || *s->rank <= 10) continue;
    deepest = std::max(deepest, *s->rank);
  }
  std::printf("ranks read up to %lld\n", deepest);
  report("own rank", ms, 0);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  Args a = parse(argc, argv);
  if (a.mode == "seed" && !a.database.empty()) return seed(a);
  if (a.mode == "load" && a.port > 0) return load(a);
  if (a.mode == "slow" && a.port > 0) return slow(a);
  if (a.mode == "rank" && !a.database.empty()) return rank(a);
  if (a.mode == "flood" && a.port > 0) return flood(a);
  std::fprintf(stderr, "usage: see the comment at the top of bench/server_load.cpp\n");
  return 2;
}
