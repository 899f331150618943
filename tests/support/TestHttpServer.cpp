/*
 * Provides the loopback peers that HTTP client tests talk to. TestHttpServer registers one
 * catch-all route per method with cpp-httplib and sends each request through dispatch(), which
 * records it and then picks a handler from the class's own list under a mutex. SilentPeer runs a
 * poll loop on its thread and reports what it sees through atomic counters. The remaining helpers
 * make certificates with openssl, find a port that refuses connections, and drive a client step by
 * step until a condition holds.
 */
#include "tests/support/TestHttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <regex>
#include <stdexcept>

#include "engine/Http.h"

namespace testsupport {

namespace {

bool equalsIgnoreCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // tolower is undefined for negative values other than EOF, and a plain char above 127 may be
    // negative, hence the casts.
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  }
  return true;
}

std::string loopbackUrl(int port) { return "http://127.0.0.1:" + std::to_string(port); }

// A TCP socket bound to 127.0.0.1 on an ephemeral port; returns the fd and stores the port.
int bindLoopback(int& port) {
  // Close-on-exec keeps the socket out of child processes, such as the shells that
  // makeTestCertificates starts.
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (fd < 0) throw std::runtime_error("socket() failed");
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Port 0 asks the kernel to choose a free one; getsockname below reads back which.
  addr.sin_port = 0;
  socklen_t len = sizeof addr;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
    ::close(fd);
    throw std::runtime_error("bind() on 127.0.0.1 failed");
  }
  port = ntohs(addr.sin_port);
  return fd;
}

}  // namespace

// The map's keys compare by case, while HTTP header names do not, so this scans all entries
// instead of using find().
std::string RecordedRequest::header(const std::string& name) const {
  for (const auto& [k, v] : headers) {
    if (equalsIgnoreCase(k, name)) return v;
  }
  return {};
}

// ---------------------------------------------------------------------------------------------
// TestHttpServer

TestHttpServer::TestHttpServer() : server_(std::make_unique<httplib::Server>()) { start(); }

TestHttpServer::TestHttpServer(const TlsFiles& tls)
    : server_(std::make_unique<httplib::SSLServer>(tls.serverCert.c_str(), tls.serverKey.c_str())), tls_(true) {
  // A certificate or key that cannot be loaded leaves the server object invalid; checking here
  // names the file instead of failing later in the bind.
  if (!server_->is_valid()) throw std::runtime_error("TestHttpServer: cannot load " + tls.serverCert);
  start();
}

void TestHttpServer::start() {
  // Idle keep-alive connections hold a worker; a short time-out keeps stop() quick.
  server_->set_keep_alive_timeout(1);
  // The returned lambda keeps the method pointer, which is fine for the string literals passed
  // below. Each pattern ".*" matches all paths, so the choice of handler is left to dispatch().
  auto route = [this](const char* method) {
    return [this, method](const httplib::Request& req, httplib::Response& res) { dispatch(method, req, res); };
  };
  server_->Get(".*", route("GET"));
  server_->Post(".*", route("POST"));
  server_->Put(".*", route("PUT"));
  server_->Patch(".*", route("PATCH"));
  server_->Delete(".*", route("DELETE"));

  port_ = server_->bind_to_any_port("127.0.0.1");
  if (port_ <= 0) throw std::runtime_error("TestHttpServer: cannot bind 127.0.0.1");
  // The socket already listens, so clients may connect before the thread runs.
  thread_ = std::thread([this] { server_->listen_after_bind(); });
  // stop() only interrupts a server that already runs; wait for that so an early stop works.
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!server_->is_running()) {
    if (std::chrono::steady_clock::now() > deadline) {
      // listen_after_bind() failed and returned; nothing runs to be stopped.
      thread_.join();
      // A constructor that throws runs no destructor for its object, and destroying a thread that
      // is still joinable would terminate the process; that is why the join comes before this
      // throw.
      throw std::runtime_error("TestHttpServer: server did not start");
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

TestHttpServer::~TestHttpServer() { stop(); }

void TestHttpServer::stop() {
  // The exchange lets the first caller alone do the work. The flag is raised before the server
  // stops, so a handler that polls stopping() can return; otherwise the join below would wait for
  // it.
  if (stopping_.exchange(true)) return;
  server_->stop();
  if (thread_.joinable()) thread_.join();
}

void TestHttpServer::Get(const std::string& pattern, Handler handler) {
  std::lock_guard lock(mutex_);
  // Routes are appended here and dispatch() searches from the back, which is what gives the latest
  // registration priority.
  routes_.push_back({"GET", pattern, std::move(handler)});
}
void TestHttpServer::Post(const std::string& pattern, Handler handler) {
  std::lock_guard lock(mutex_);
  routes_.push_back({"POST", pattern, std::move(handler)});
}
void TestHttpServer::Put(const std::string& pattern, Handler handler) {
  std::lock_guard lock(mutex_);
  routes_.push_back({"PUT", pattern, std::move(handler)});
}
void TestHttpServer::Delete(const std::string& pattern, Handler handler) {
  std::lock_guard lock(mutex_);
  routes_.push_back({"DELETE", pattern, std::move(handler)});
}

std::string TestHttpServer::baseUrl() const {
  return tls_ ? "https://127.0.0.1:" + std::to_string(port_) : loopbackUrl(port_);
}
std::string TestHttpServer::url(const std::string& path) const { return baseUrl() + path; }

// Returns a copy, so the caller can walk it while new requests keep arriving.
std::vector<RecordedRequest> TestHttpServer::requests() const {
  std::lock_guard lock(mutex_);
  return requests_;
}

size_t TestHttpServer::requestCount() const {
  std::lock_guard lock(mutex_);
  return requests_.size();
}

void TestHttpServer::clearRequests() {
  std::lock_guard lock(mutex_);
  requests_.clear();
}

void TestHttpServer::dispatch(const std::string& method, const httplib::Request& req, httplib::Response& res) {
  RecordedRequest rec;
  rec.method = method;
  rec.path = req.path;
  rec.target = req.target;
  rec.body = req.body;
  rec.headers.insert(req.headers.begin(), req.headers.end());
  rec.params.insert(req.params.begin(), req.params.end());

  Handler handler;
  // The matches hold iterators into req.path, which lives at least as long as the handler call.
  std::smatch matches;
  {
    // One lock covers recording and lookup and is released before the handler runs. A handler may
    // therefore call requests() or register a route without locking the mutex twice.
    std::lock_guard lock(mutex_);
    requests_.push_back(std::move(rec));
    for (auto it = routes_.rbegin(); it != routes_.rend(); ++it) {
      if (it->method != method) continue;
      // regex_match needs the whole path to fit: "/a" does not match "/a/b". The pattern is
      // compiled on each request, so a malformed one throws here and not when it is registered.
      if (std::regex_match(req.path, matches, std::regex(it->pattern))) {
        // A copy, because a route added while the handler runs may move the vector's elements.
        handler = it->handler;
        break;
      }
    }
  }
  if (!handler) {
    res.status = 404;
    res.set_content("no handler for " + method + " " + req.path, "text/plain");
    return;
  }
  // The request object is owned (non-const) by the server; expose our capture groups.
  const_cast<httplib::Request&>(req).matches = matches;
  handler(req, res);
}

// ---------------------------------------------------------------------------------------------
// SilentPeer

SilentPeer::SilentPeer() {
  // Both descriptors and the pipe must exist before the thread starts, as run() uses them at once.
  listenFd_ = bindLoopback(port_);
  if (::listen(listenFd_, 64) != 0 || ::pipe2(wakeFds_, O_CLOEXEC) != 0) {
    ::close(listenFd_);
    throw std::runtime_error("SilentPeer: listen failed");
  }
  thread_ = std::thread([this] { run(); });
}

SilentPeer::~SilentPeer() {
  char b = 1;
  (void)!::write(wakeFds_[1], &b, 1);
  // The byte written above wakes the poll, which has no time-out. The thread must have ended
  // before the descriptors are closed, or run() could poll numbers already reused.
  if (thread_.joinable()) thread_.join();
  ::close(wakeFds_[0]);
  ::close(wakeFds_[1]);
  ::close(listenFd_);
}

std::string SilentPeer::baseUrl() const { return loopbackUrl(port_); }

// The poll list is rebuilt on each round: slot 0 is the wake pipe, slot 1 the listening socket,
// and connections follow from slot 2. A connection accepted in this round is therefore first read
// in the next one.
void SilentPeer::run() {
  std::vector<int> conns;
  std::vector<pollfd> fds;
  char buf[4096];
  for (;;) {
    fds.clear();
    fds.push_back({wakeFds_[0], POLLIN, 0});
    fds.push_back({listenFd_, POLLIN, 0});
    for (int c : conns) fds.push_back({c, POLLIN, 0});
    if (::poll(fds.data(), fds.size(), -1) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    // Any event on the pipe ends the loop, before further connections are accepted.
    if (fds[0].revents) break;
    if (fds[1].revents & POLLIN) {
      int c = ::accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
      if (c >= 0) {
        conns.push_back(c);
        accepted_.fetch_add(1);
      }
    }
    // Drain what clients send; a read of 0 (or an error) means the client went away.
    for (size_t i = 2; i < fds.size(); ++i) {
      if (!fds[i].revents) continue;
      ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
      if (n > 0) {
        received_.fetch_add(static_cast<size_t>(n));
        continue;
      }
      if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
      ::close(fds[i].fd);
      // Removes the descriptor from conns and leaves fds alone, so the index i still fits the list
      // being walked.
      std::erase(conns, fds[i].fd);
      closed_.fetch_add(1);
    }
  }
  // These are closed from this side and are not added to closed_, which counts clients that went
  // away.
  for (int c : conns) ::close(c);
}

// ---------------------------------------------------------------------------------------------
// Helpers

TlsFiles makeTestCertificates(const std::string& dir, const std::string& serverName) {
  // Everything goes through a shell; keep the arguments to characters that need no quoting.
  auto plain = [](const std::string& s) {
    return !s.empty() && s.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-+:") ==
                             std::string::npos;
  };
  if (!plain(dir) || !plain(serverName)) throw std::runtime_error("makeTestCertificates: unusual path or name");
  const bool isIp = serverName.find_first_not_of("0123456789.") == std::string::npos;
  TlsFiles files{dir + "/ca.pem", dir + "/server.pem", dir + "/server.key"};
  {
    // The inner scope closes the stream, so the text is on disk before openssl reads it.
    std::ofstream ext(dir + "/server.ext");
    ext << "subjectAltName=" << (isIp ? "IP:" : "DNS:") << serverName << "\n"
        << "basicConstraints=CA:FALSE\nkeyUsage=digitalSignature\nextendedKeyUsage=serverAuth\n";
  }
  // The -nodes option leaves the keys without a passphrase, so the server can load its key
  // unattended.
  const std::string key = " -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes";
  const std::string quiet = " >/dev/null 2>&1";
  // The order matters: the CA pair, then the server's key and signing request, then the
  // certificate that the CA signs from that request.
  const std::string cmds[] = {
      "openssl req -x509" + key + " -keyout " + dir + "/ca.key -out " + files.caCert +
          " -days 2 -subj /CN=TestCA" + quiet,
      "openssl req" + key + " -keyout " + files.serverKey + " -out " + dir + "/server.csr -subj /CN=" + serverName +
          quiet,
      "openssl x509 -req -in " + dir + "/server.csr -CA " + files.caCert + " -CAkey " + dir +
          "/ca.key -CAcreateserial -days 2 -extfile " + dir + "/server.ext -out " + files.serverCert + quiet,
  };
  for (const std::string& cmd : cmds) {
    if (std::system(cmd.c_str()) != 0) throw std::runtime_error("makeTestCertificates failed: " + cmd);
  }
  return files;
}

int closedPort() {
  int port = 0;
  int fd = bindLoopback(port);
  ::close(fd);
  return port;
}

std::string closedPortUrl() { return loopbackUrl(closedPort()); }

// Steps before it tests and tests before it looks at the clock, so even a time-out of 0 gives one
// step and one check.
bool pumpUntil(const std::function<bool()>& done, const std::function<void()>& step, double timeoutSeconds) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeoutSeconds);
  for (;;) {
    step();
    if (done()) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

bool pumpUntilDone(engine::HttpClient& client, const engine::HttpRequest& req, double timeoutSeconds) {
  return pumpUntil([&] { return req.done(); }, [&] { client.step(); }, timeoutSeconds);
}

}  // namespace testsupport
