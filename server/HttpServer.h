#pragma once
// A small HTTP/1.1 server over libmicrohttpd: epoll event loops on a few threads, so a slow
// or idle connection costs a socket, not a thread. Connections are capped, every connection
// is closed after a few seconds without a byte, or when a request's headers and body take
// longer than a bound to arrive however steadily they trickle in, and request bodies
// (declared or chunked) are refused once past their bound, without being read further.
//
// Handlers run on a pool of worker threads while their connection waits, so a slow database
// query holds up no other connection of the same event loop.
//
// Framing that a proxy in front could read otherwise (Content-Length beside Transfer-Encoding,
// a malformed or repeated Content-Length, a coding other than chunked) is refused with 400 and
// the connection closed. Bodies larger than a few KB draw on one budget for all requests in
// flight; past it they are refused with 503, so many slow bodies cannot take the memory. An
// address past its connection limits is answered 429 at once and closed.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_set>
#include <utility>
#include <vector>

#include "server/Limits.h"

struct MHD_Connection;
struct MHD_Daemon;

namespace server {

struct HttpRequest {
  std::string method;  // as sent; HEAD requests are served by the GET routes
  std::string path;    // percent-decoded
  std::string rest;    // for a prefix route: the decoded path after the prefix
  std::vector<std::pair<std::string, std::string>> query;    // percent-decoded, in order
  std::vector<std::pair<std::string, std::string>> headers;  // as sent
  std::string body;
  std::string clientAddress;  // text form, for logs
  std::string clientKey;      // what per-address limits key on (addressKey)

  bool hasParam(std::string_view key) const;
  bool hasHeader(std::string_view name) const;
  // The first value of a query parameter; empty when absent.
  std::string param(std::string_view key) const;
  // A header's value by case-insensitive name; empty when absent.
  std::string header(std::string_view name) const;
};

struct HttpResponse {
  int status = 200;
  std::string contentType;
  std::string body;
  std::vector<std::pair<std::string, std::string>> headers;
  int fileFd = -1;  // >= 0: the body is this open file's first fileSize bytes; the server closes it
  uint64_t fileSize = 0;
  // Set: the body is made as it is sent. Fills up to `max` bytes of it at `offset` and returns
  // how many, 0 at its end, or -1 to close the connection there. `produceSize` is the length
  // announced (0: unknown, sent chunked); ending before it cuts the reply short.
  std::function<long(uint64_t offset, char* out, size_t max)> produce;
  uint64_t produceSize = 0;
  // > 0: the body (whatever its source) goes out this many bytes a second. The wait holds the
  // connection's event loop: a fault for tests, not a way to serve.
  double bytesPerSecond = 0;
  bool tallied = false;  // a refusal counted for a summary line, not logged on its own

  void setContent(std::string bytes, std::string type) {
    body = std::move(bytes);
    contentType = std::move(type);
  }
  void setHeader(std::string name, std::string value) { headers.emplace_back(std::move(name), std::move(value)); }
  // Takes ownership of fd.
  void setFile(int fd, uint64_t size, std::string type);
};

using HttpHandler = std::function<void(const HttpRequest&, HttpResponse&)>;
// Runs on the headers alone (no body yet): false refuses the request with the answer it
// filled in, and the body is read and dropped, never kept.
using HttpAdmission = std::function<bool(const HttpRequest&, HttpResponse&)>;

struct HttpServerOptions {
  std::string host = "127.0.0.1";
  int port = 0;               // 0 picks a free port
  unsigned threads = 4;       // event-loop threads
  unsigned workers = 16;      // handler threads; 0 runs handlers on the event loops
  unsigned maxConnections = 4096;
  unsigned idleTimeoutSeconds = 5;  // a connection that sends or takes no byte for this long is closed
  // A connection whose request (headers and body) has not fully arrived this long after it
  // began (the connection's start, or the end of its previous answer) is closed; 0: no bound.
  unsigned requestReadSeconds = 10;
  size_t maxBodyBytes = 64 * 1024;
  // Bodies up to smallBodyBytes are always taken (the connection cap bounds them); larger
  // ones share bodyBytesInFlight, declared lengths counted whole from the headers on.
  size_t smallBodyBytes = 4 * 1024;
  size_t bodyBytesInFlight = 16 * 1024 * 1024;
  // Each connection's own buffer for its request's headers and the body as it is read (the
  // library's pool): with the connection cap, a bound on what idle or slow clients can hold.
  size_t connectionMemoryBytes = 16 * 1024;
  Rate connectionsPerAddress;          // new connections; none: no limit
  unsigned openConnectionsPerAddress = 0;  // 0: no limit
  std::vector<std::string> trustedProxies;  // numeric addresses (LimitOptions::trustedProxies)
};

class HttpServer {
 public:
  HttpServer() = default;
  ~HttpServer();  // stops
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Routes are set before start. A prefix route matches every path that starts with prefix.
  void get(std::string path, HttpHandler handler);
  void post(std::string path, HttpHandler handler, HttpAdmission admit = {});
  void getPrefix(std::string prefix, HttpHandler handler);
  // OPTIONS requests (a browser's preflight) to a path, or to every path under a prefix.
  void options(std::string path, HttpHandler handler, bool prefix = false);
  // Called on every answer, error answers included, just before it is sent: headers every
  // answer of a kind carries.
  void beforeAnswer(std::function<void(const HttpRequest&, HttpResponse&)> fn) { beforeAnswer_ = std::move(fn); }
  // Fills the answer for a request that reaches no handler or that fails: unknown address
  // (404), body past its bound (413), a handler that threw (500).
  void onError(std::function<void(int status, HttpResponse&)> fill) { errorFill_ = std::move(fill); }
  // Called after every answer, error answers included.
  void onAnswer(std::function<void(const HttpRequest&, const HttpResponse&)> fn) { onAnswer_ = std::move(fn); }
  // Problems: a handler that threw, the library's own messages.
  void onProblem(std::function<void(std::string_view)> fn) { onProblem_ = std::move(fn); }
  // Called for each connection refused for its address's limits and each large body refused
  // for the budget: what, and the address.
  void onRefusal(std::function<void(std::string_view what, std::string_view address)> fn) {
    onRefusal_ = std::move(fn);
  }
  // Called about every 250 ms from a thread of the server's own while it serves.
  void onTick(std::function<void()> fn) { onTick_ = std::move(fn); }
  // Connections answered 429 at once for their address's limits, since the start.
  uint64_t refusedConnections() const { return refusedConnections_.load(); }
  // Body bytes reserved by requests in flight (beyond the small ones).
  size_t bodyBytesReserved() const { return bodyBytesReserved_.load(); }

  // Binds and starts serving on threads of its own. False with error set on failure.
  bool start(const HttpServerOptions& options, std::string& error);
  int port() const { return port_; }
  // Closes every connection and joins the threads; safe to call more than once.
  void stop();

 private:
  struct Route {
    std::string method;
    std::string path;
    bool prefix = false;
    HttpHandler handler;
    HttpAdmission admit;
  };
  struct Pending;
  struct Reading;
  friend struct HttpServerCalls;

  void answer(void* connection, Pending& pending, HttpResponse& res);
  // Hands a request to the workers; false when they are stopping (then it is answered inline).
  bool handOff(void* connection, Pending& pending);
  void work();
  // The request-read bound: a connection's request has fully arrived; it may send another.
  void received(MHD_Connection* connection);
  void expectRequest(MHD_Connection* connection);
  // Closes the connections whose request is past requestReadSeconds, until stop().
  void watchReads();
  void refuse(void* connection, Pending& pending, int status, const char* retryAfter = nullptr, bool tallied = false);
  const Route* route(HttpRequest& req) const;
  void dispatch(Pending& pending, HttpResponse& res);
  // Whether a new connection from this address may stay; counts it when it may.
  unsigned admitConnection(Reading& reading);
  bool reserveBody(size_t bytes);
  void releaseBody(size_t bytes);
  // Hands freed memory back to the system once a peak of bodies has drained.
  void returnMemory();
  void problem(std::string_view text) const;

  std::vector<Route> routes_;
  std::function<void(int, HttpResponse&)> errorFill_;
  std::function<void(const HttpRequest&, HttpResponse&)> beforeAnswer_;
  std::function<void(const HttpRequest&, const HttpResponse&)> onAnswer_;
  std::function<void(std::string_view)> onProblem_;
  std::function<void()> onTick_;
  HttpServerOptions options_;
  std::unordered_set<std::string> trusted_;  // the trusted proxies in addressText form
  std::unique_ptr<RateLimiter> connectionRate_;
  std::unique_ptr<ConnectionCounter> openPerAddress_;
  std::atomic<uint64_t> refusedConnections_{0};
  std::atomic<size_t> bodyBytesReserved_{0};
  std::atomic<size_t> bodyPeak_{0};  // the reservations' high point since memory was last returned
  static constexpr size_t kReturnMemoryAfter = 4 * 1024 * 1024;
  std::function<void(std::string_view, std::string_view)> onRefusal_;
  std::mutex stopMutex_;
  MHD_Daemon* daemon_ = nullptr;
  // Requests waiting for a worker, and those a worker has not answered yet.
  std::mutex jobsMutex_;
  std::condition_variable jobsChanged_;
  std::deque<std::pair<void*, Pending*>> jobs_;
  size_t unanswered_ = 0;
  bool draining_ = false;
  std::vector<std::thread> workers_;
  // Every open connection, for the request-read bound.
  std::mutex readingMutex_;
  std::condition_variable readingStop_;
  std::unordered_set<Reading*> reading_;
  bool watchStopping_ = false;
  std::thread watcher_;
  int port_ = -1;
};

}  // namespace server
