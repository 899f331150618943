#pragma once
// Loopback servers for tests: a cpp-httplib server on its own thread, a peer that accepts
// connections and never answers, and helpers to pump an HttpClient until a request ends.
// Debian's cpp-httplib is a compiled library built with these features; they change the
// layout of its types, so every user of the header must see the same ones.
#ifndef CPPHTTPLIB_OPENSSL_SUPPORT
#define CPPHTTPLIB_OPENSSL_SUPPORT
#endif
#ifndef CPPHTTPLIB_ZLIB_SUPPORT
#define CPPHTTPLIB_ZLIB_SUPPORT
#endif
#ifndef CPPHTTPLIB_BROTLI_SUPPORT
#define CPPHTTPLIB_BROTLI_SUPPORT
#endif
#include <httplib.h>

#include <atomic>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace engine {
class HttpClient;
class HttpRequest;
}  // namespace engine

namespace testsupport {

// What the server received, for assertions after the fact.
struct RecordedRequest {
  std::string method;
  std::string path;    // without the query string
  std::string target;  // path with the query string, as sent
  std::string body;
  std::multimap<std::string, std::string> headers;
  std::multimap<std::string, std::string> params;  // query (and form) parameters
  std::string header(const std::string& name) const;  // first value, "" when absent
};

using Handler = std::function<void(const httplib::Request&, httplib::Response&)>;

// Certificate files for an HTTPS test server, signed by a throw-away CA.
struct TlsFiles {
  std::string caCert;      // PEM; give it to HttpClient::setCaFile
  std::string serverCert;  // PEM
  std::string serverKey;   // PEM
};

// Writes a fresh CA and a server certificate for `serverName` (an IP address or a DNS name)
// into the existing folder `dir`, with the openssl command line. Throws when that fails.
TlsFiles makeTestCertificates(const std::string& dir, const std::string& serverName = "127.0.0.1");

// HTTP server bound to 127.0.0.1 on an ephemeral port, serving from the constructor on.
// Handlers can be registered at any time, also while requests are being served; patterns
// are regular expressions matched against the whole path (as in cpp-httplib), so
// req.matches holds the capture groups. A request with no matching handler gets 404.
// When several patterns match, the one registered last wins, so a test can override a route.
// Handlers run on the server's threads: guard anything they share with the test.
class TestHttpServer {
 public:
  TestHttpServer();
  explicit TestHttpServer(const TlsFiles& tls);  // HTTPS with the given certificate
  ~TestHttpServer();  // stops the server and joins its thread
  TestHttpServer(const TestHttpServer&) = delete;
  TestHttpServer& operator=(const TestHttpServer&) = delete;

  void Get(const std::string& pattern, Handler handler);
  void Post(const std::string& pattern, Handler handler);
  void Put(const std::string& pattern, Handler handler);
  void Delete(const std::string& pattern, Handler handler);

  int port() const { return port_; }
  std::string baseUrl() const;                   // "http://127.0.0.1:PORT" ("https://" with TLS)
  std::string url(const std::string& path) const;  // baseUrl() + path ("/x")

  // Every request seen so far, oldest first (also those answered 404).
  std::vector<RecordedRequest> requests() const;
  size_t requestCount() const;
  void clearRequests();

  void stop();  // idempotent; the destructor calls it
  // True once stop() began: handlers that hold a reply back (stalls) poll this to let go.
  bool stopping() const { return stopping_.load(); }

  httplib::Server& raw() { return *server_; }  // escape hatch, e.g. for timeouts or payload limits

 private:
  struct Route {
    std::string method;
    std::string pattern;
    Handler handler;
  };
  void start();
  void dispatch(const std::string& method, const httplib::Request& req, httplib::Response& res);

  std::unique_ptr<httplib::Server> server_;
  bool tls_ = false;
  std::thread thread_;
  int port_ = 0;
  mutable std::mutex mutex_;
  std::vector<Route> routes_;
  std::vector<RecordedRequest> requests_;
  std::atomic<bool> stopping_{false};
};

// Listens on 127.0.0.1 (ephemeral port), accepts every connection and never sends a byte.
// Connections stay open until the destructor closes them.
class SilentPeer {
 public:
  SilentPeer();
  ~SilentPeer();
  SilentPeer(const SilentPeer&) = delete;
  SilentPeer& operator=(const SilentPeer&) = delete;

  int port() const { return port_; }
  std::string baseUrl() const;  // "http://127.0.0.1:PORT"
  int acceptedCount() const { return accepted_.load(); }
  // Connections that the client side has closed.
  int closedCount() const { return closed_.load(); }
  // Bytes read so far from all connections (the peer drains what clients send).
  size_t receivedBytes() const { return received_.load(); }

 private:
  void run();
  int listenFd_ = -1;
  int wakeFds_[2] = {-1, -1};
  int port_ = 0;
  std::atomic<int> accepted_{0};
  std::atomic<int> closed_{0};
  std::atomic<size_t> received_{0};
  std::thread thread_;
};

// A port on 127.0.0.1 that nothing listens on (bound, read and released), for refused connections.
int closedPort();
std::string closedPortUrl();  // "http://127.0.0.1:PORT"

// Steps the client, sleeping a millisecond between steps, until the request is done or the
// timeout passes. True when the request is done.
bool pumpUntilDone(engine::HttpClient& client, const engine::HttpRequest& req, double timeoutSeconds = 10.0);

// Calls step() (sleeping a millisecond between calls) until done() is true or the timeout
// passes. True when done() became true.
bool pumpUntil(const std::function<bool()>& done, const std::function<void()>& step, double timeoutSeconds = 10.0);

}  // namespace testsupport
