#pragma once
// The HTTP side: the competition endpoints over a Store and the catalogue document and files
// over a Catalogue, on 127.0.0.1 unless told otherwise.
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>

#include "server/Catalogue.h"
#include "server/Limits.h"
#include "server/Protocol.h"

namespace server {

class Store;
class HttpServer;
class Faults;
struct HttpRequest;
struct HttpResponse;

constexpr size_t kMaxBodyBytes = 64 * 1024;

// Competition answers broken on purpose, to try clients against (--competition-fault).
struct CompetitionFaults {
  bool brokenTopScores = false;  // the top scores as JSON text cut off in the middle
  bool redirect = false;         // every competition request answered with a redirect elsewhere
  bool idsTaken = false;         // every registration answered as a taken identifier
};

struct ServerConfig {
  std::string dataFile;  // an SQLite file, or a "postgresql://" address
  std::optional<std::string> contentDir;
  std::optional<std::string> faultsFile;  // catalogue faults to show (Faults.h)
  // The browser build's folder (scripts/build-web.sh), served under /play/ with the headers
  // that make the page cross-origin isolated (its threads need shared memory).
  std::optional<std::string> webDir;
  CatalogueOptions catalogue;       // CMS mode, absolute file addresses
  CompetitionFaults competitionFaults;
  std::string host = "127.0.0.1";  // numeric address to listen on
  int port = 0;                     // 0 picks a free port
  unsigned threads = 4;             // event-loop threads
  unsigned workers = 16;            // request handlers at once (and database connections)
  // PostgreSQL: top scores and ranks come from a board in memory reread this often (0: from
  // the database on every request).
  unsigned boardRefreshMs = 250;
  unsigned maxConnections = 4096;   // further connections are refused until some close
  unsigned idleTimeoutSeconds = 5;  // a connection silent for this long is closed
  unsigned requestReadSeconds = 10;  // a request whose headers and body take longer is dropped
  int maxScore = protocol::kDefaultMaxScore;   // higher submitted scores are refused with 400
  LimitOptions limits;               // per address and per player, answered 429
  size_t bodyBytesInFlight = 16 * 1024 * 1024;  // all request bodies past 4 KB together
  // One line per request and per problem; stderr when empty.
  std::function<void(std::string_view)> log;
};

class Server {
 public:
  explicit Server(ServerConfig config);
  ~Server();  // stops and joins a background run
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Opens the data file and binds the port. False with error set on failure.
  bool bind(std::string& error);
  int port() const { return port_; }
  // Serves until stop(); call after bind.
  void run();
  // bind, then run on a thread of its own.
  bool startInBackground(std::string& error);
  // Safe from any thread, before or during run.
  void stop();

 private:
  void routes();
  void log(std::string_view line) const;
  // A per-address limit's admission: false (with a 429 filled in) when the bucket is empty.
  bool admit(RateLimiter& limiter, const char* what, const HttpRequest& req, HttpResponse& res);
  void waitForStop();

  ServerConfig config_;
  std::unique_ptr<Store> store_;
  std::unique_ptr<Catalogue> catalogue_;
  std::unique_ptr<Faults> faults_;
  std::unique_ptr<HttpServer> http_;
  RateLimiter registrationsPerAddress_{config_.limits.registrationsPerAddress};
  RateLimiter submissionsPerAddress_{config_.limits.submissionsPerAddress};
  RateLimiter submissionsPerPlayer_{config_.limits.submissionsPerPlayer};
  RefusalTally refusals_;
  int port_ = -1;
  std::mutex stopMutex_;
  std::condition_variable stopped_;
  bool stopRequested_ = false;
  std::thread thread_;
};

}  // namespace server
