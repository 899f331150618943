#include "server/HttpServer.h"

#include <microhttpd.h>
#include <netdb.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <thread>

namespace server {

namespace {

bool equalsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// Requests whose length a proxy in front could read differently are refused: both framings,
// a length given twice, a length that is not plain digits, a coding other than chunked.
// Empty when the framing is sound.
std::string framingProblem(const HttpRequest& req) {
  int lengths = 0, codings = 0;
  std::string length, coding;
  for (const auto& [name, value] : req.headers) {
    if (equalsNoCase(name, "Content-Length")) {
      ++lengths;
      length = value;
    } else if (equalsNoCase(name, "Transfer-Encoding")) {
      ++codings;
      coding = value;
    }
  }
  if (lengths > 0 && codings > 0) return "Content-Length beside Transfer-Encoding";
  if (lengths > 1) return "Content-Length given more than once";
  if (codings > 1 || (codings == 1 && !equalsNoCase(coding, "chunked"))) return "Transfer-Encoding other than chunked";
  if (lengths == 1 && (length.empty() || length.find_first_not_of("0123456789") != std::string::npos)) {
    return "malformed Content-Length";
  }
  return {};
}

// The declared body length (digits already checked); past 64 bits reads as the largest.
uint64_t declaredLength(const HttpRequest& req) {
  const std::string length = req.header("Content-Length");
  uint64_t value = 0;
  auto [end, ec] = std::from_chars(length.data(), length.data() + length.size(), value);
  return ec == std::errc::result_out_of_range ? UINT64_MAX : value;
}

int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-decoding that keeps every byte, "%00" included; a malformed escape stays as it is.
std::string percentDecode(std::string_view in, bool plusIsSpace) {
  std::string out;
  out.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    char c = in[i];
    if (c == '%' && i + 2 < in.size()) {
      int hi = hexValue(in[i + 1]);
      int lo = hexValue(in[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += (plusIsSpace && c == '+') ? ' ' : c;
  }
  return out;
}

// The library's own unescaping stops at a decoded zero byte; values are kept raw and decoded
// here instead, with their length.
size_t keepEscaped(void*, MHD_Connection*, char* s) { return std::strlen(s); }

int listenSocket(const std::string& host, int port, std::string& error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  hints.ai_flags = AI_NUMERICHOST | AI_NUMERICSERV | AI_PASSIVE;
  addrinfo* found = nullptr;
  std::string service = std::to_string(port);
  if (getaddrinfo(host.c_str(), service.c_str(), &hints, &found) != 0 || found == nullptr) {
    error = "not a numeric address: " + host;
    return -1;
  }
  int fd = socket(found->ai_family, found->ai_socktype | SOCK_CLOEXEC, found->ai_protocol);
  if (fd < 0) {
    freeaddrinfo(found);
    error = std::string("socket: ") + std::strerror(errno);
    return -1;
  }
  // SO_REUSEADDR only: SO_REUSEPORT would let a second server share the port.
  int yes = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
  // A long queue of connections not yet taken: under a flood of reconnecting clients a full
  // queue drops new clients' first packet, and they try again only a second later.
  bool ok = ::bind(fd, found->ai_addr, found->ai_addrlen) == 0 && ::listen(fd, 4096) == 0;
  freeaddrinfo(found);
  if (!ok) {
    error = "cannot listen on " + host + ":" + std::to_string(port) + ": " + std::strerror(errno);
    ::close(fd);
    return -1;
  }
  return fd;
}

int boundPort(int fd) {
  sockaddr_storage addr{};
  socklen_t len = sizeof addr;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) != 0) return -1;
  if (addr.ss_family == AF_INET) return ntohs(reinterpret_cast<sockaddr_in*>(&addr)->sin_port);
  if (addr.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&addr)->sin6_port);
  return -1;
}

}  // namespace

bool HttpRequest::hasParam(std::string_view key) const {
  for (const auto& [k, v] : query) {
    if (k == key) return true;
  }
  return false;
}

std::string HttpRequest::param(std::string_view key) const {
  for (const auto& [k, v] : query) {
    if (k == key) return v;
  }
  return {};
}

bool HttpRequest::hasHeader(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    if (equalsNoCase(k, name)) return true;
  }
  return false;
}

std::string HttpRequest::header(std::string_view name) const {
  for (const auto& [k, v] : headers) {
    if (equalsNoCase(k, name)) return v;
  }
  return {};
}

void HttpResponse::setFile(int fd, uint64_t size, std::string type) {
  if (fileFd >= 0) ::close(fileFd);
  fileFd = fd;
  fileSize = size;
  body.clear();
  contentType = std::move(type);
}

// One connection's request read: until when it may take to arrive, while it is still arriving.
struct HttpServer::Reading {
  int fd = -1;
  bool receiving = true;
  bool closing = false;
  std::chrono::steady_clock::time_point by;
  std::string clientKey;
  std::string clientAddress;
  bool trusted = false;  // a proxy in front: not limited, its requests name their client
  bool counted = false;  // holds a place among its address's open connections
};

// One request between its headers and its answer.
struct HttpServer::Pending {
  HttpRequest request;
  bool answered = false;  // an answer was queued before the body was read to its end
  bool refused = false;   // the admission refused it: the body is dropped, `refusal` sent at its end
  HttpResponse refusal;
  size_t reserved = 0;    // body bytes drawn on the shared budget
};

struct HttpServerCalls {
  static MHD_Result access(void* cls, MHD_Connection* connection, const char* url, const char* method,
                           const char*, const char* upload, size_t* uploadSize, void** context) {
    auto& server = *static_cast<HttpServer*>(cls);
    auto* pending = static_cast<HttpServer::Pending*>(*context);
    if (pending == nullptr) {
      pending = new HttpServer::Pending;
      *context = pending;
      headersArrived(server, connection, url, method, *pending);
      return MHD_YES;
    }
    if (*uploadSize > 0) {
      size_t size = *uploadSize;
      *uploadSize = 0;
      if (pending->answered || pending->refused) return MHD_YES;
      // The same bound for a chunked body, checked as it arrives. The library cannot queue an
      // answer in the middle of a body, so the connection is closed at once instead.
      const size_t total = pending->request.body.size() + size;
      if (total > server.options_.maxBodyBytes) {
        server.problem(pending->request.method + " " + pending->request.path + ": body past " +
                       std::to_string(server.options_.maxBodyBytes) + " bytes, connection closed");
        return MHD_NO;
      }
      // A chunked body past the small size draws on the budget in steps as it grows.
      if (total > server.options_.smallBodyBytes && total > pending->reserved) {
        const size_t step = 16 * 1024;
        const size_t want = std::min(server.options_.maxBodyBytes, (total + step - 1) / step * step);
        if (!server.reserveBody(want - pending->reserved)) {
          server.problem(pending->request.method + " " + pending->request.path +
                         ": bodies in flight past their budget, connection closed");
          return MHD_NO;
        }
        pending->reserved = want;
      }
      pending->request.body.append(upload, size);
      return MHD_YES;
    }
    server.received(connection);
    if (pending->answered) return MHD_YES;
    if (pending->refused) {
      server.answer(connection, *pending, pending->refusal);
      pending->answered = true;
      return MHD_YES;
    }
    if (server.handOff(connection, *pending)) return MHD_YES;
    HttpResponse res;
    server.dispatch(*pending, res);
    server.answer(connection, *pending, res);
    return MHD_YES;
  }

  // Behind a trusted proxy the client is the last address of the last X-Forwarded-For header,
  // the one the proxy itself added; earlier ones come from the client and prove nothing.
  static void forwardedClient(HttpRequest& req) {
    const std::string* forwarded = nullptr;
    for (const auto& [name, value] : req.headers) {
      if (equalsNoCase(name, "X-Forwarded-For")) forwarded = &value;
    }
    if (forwarded == nullptr) return;
    std::string_view last(*forwarded);
    if (size_t comma = last.rfind(','); comma != std::string_view::npos) last.remove_prefix(comma + 1);
    while (!last.empty() && (last.front() == ' ' || last.front() == '\t')) last.remove_prefix(1);
    while (!last.empty() && (last.back() == ' ' || last.back() == '\t')) last.remove_suffix(1);
    if (auto address = parseAddress(last)) {
      req.clientKey = addressKey(reinterpret_cast<const sockaddr*>(&*address));
      req.clientAddress = addressText(reinterpret_cast<const sockaddr*>(&*address));
    }
  }

  // The headers are in, no body yet: framing, the body's bound and budget, the route's admission.
  static void headersArrived(HttpServer& server, MHD_Connection* connection, const char* url, const char* method,
                             HttpServer::Pending& pending) {
    HttpRequest& req = pending.request;
    req.method = method;
    req.path = percentDecode(url, false);
    MHD_get_connection_values(connection, MHD_GET_ARGUMENT_KIND, collectQuery, &req);
    MHD_get_connection_values(connection, MHD_HEADER_KIND, collectHeader, &req);
    // Set when the connection started and never changed since: read without the lock.
    if (const HttpServer::Reading* r = readingOf(connection)) {
      req.clientKey = r->clientKey;
      req.clientAddress = r->clientAddress;
      if (r->trusted) forwardedClient(req);
    }
    if (std::string why = framingProblem(req); !why.empty()) {
      server.problem(req.method + " " + req.path + " from " + req.clientAddress + ": " + why + ", connection closed");
      server.refuse(connection, pending, 400);
      return;
    }
    // A declared length past the bound is refused before any of the body is read.
    const uint64_t declared = req.hasHeader("Content-Length") ? declaredLength(req) : 0;
    if (declared > server.options_.maxBodyBytes) {
      server.refuse(connection, pending, 413);
      return;
    }
    if (const HttpServer::Route* route = server.route(req); route != nullptr && route->admit) {
      HttpResponse res;
      if (!route->admit(req, res)) {
        pending.refused = true;
        pending.refusal = std::move(res);
        return;
      }
    }
    if (declared > server.options_.smallBodyBytes) {
      if (!server.reserveBody(declared)) {
        if (server.onRefusal_) server.onRefusal_("large bodies past the budget", req.clientAddress);
        server.refuse(connection, pending, 503, "1", true);
        return;
      }
      pending.reserved = declared;
    }
    if (declared > 0) req.body.reserve(declared);
  }

  static void completed(void* cls, MHD_Connection* connection, void** context, MHD_RequestTerminationCode) {
    auto* pending = static_cast<HttpServer::Pending*>(*context);
    if (pending != nullptr) static_cast<HttpServer*>(cls)->releaseBody(pending->reserved);
    delete pending;
    *context = nullptr;
    // The next request on a kept-alive connection has the same bound, from now.
    static_cast<HttpServer*>(cls)->expectRequest(connection);
  }

  static HttpServer::Reading* readingOf(MHD_Connection* connection) {
    const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_SOCKET_CONTEXT);
    return info ? static_cast<HttpServer::Reading*>(info->socket_context) : nullptr;
  }

  // Every connection is watched from its start until the library closes it (before it closes
  // the socket, so a watched descriptor is always the connection's own).
  static void connectionEvent(void* cls, MHD_Connection* connection, void** socketContext,
                              MHD_ConnectionNotificationCode code) {
    auto& server = *static_cast<HttpServer*>(cls);
    std::lock_guard lock(server.readingMutex_);
    if (code == MHD_CONNECTION_NOTIFY_STARTED) {
      auto* r = new HttpServer::Reading;
      const MHD_ConnectionInfo* info = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CONNECTION_FD);
      r->fd = info ? info->connect_fd : -1;
      r->by = std::chrono::steady_clock::now() + std::chrono::seconds(server.options_.requestReadSeconds);
      const MHD_ConnectionInfo* client = MHD_get_connection_info(connection, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
      const sockaddr* address = client ? client->client_addr : nullptr;
      r->clientKey = addressKey(address);
      r->clientAddress = addressText(address);
      r->trusted = server.trusted_.count(r->clientAddress) > 0;
      *socketContext = r;
      server.reading_.insert(r);
      if (unsigned retry = r->trusted ? 0 : server.admitConnection(*r); retry > 0 && r->fd >= 0) {
        // Past its address's limits: answered and closed before anything is read, so it holds
        // neither a connection place nor memory. A client that already sent its request may
        // see the connection reset rather than the answer.
        const std::string body = R"({"error":"too many connections from this address"})";
        const std::string answer = "HTTP/1.1 429 Too Many Requests\r\nRetry-After: " + std::to_string(retry) +
                                   "\r\nContent-Type: application/json\r\nContent-Length: " +
                                   std::to_string(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        [[maybe_unused]] ssize_t sent = ::send(r->fd, answer.data(), answer.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
        ::shutdown(r->fd, SHUT_RDWR);
        r->closing = true;
        ++server.refusedConnections_;
        if (server.onRefusal_) server.onRefusal_("connections", r->clientAddress);
      }
    } else if (auto* r = static_cast<HttpServer::Reading*>(*socketContext)) {
      if (r->counted) server.openPerAddress_->close(r->clientKey);
      server.reading_.erase(r);
      delete r;
      *socketContext = nullptr;
    }
  }

  static MHD_Result collectQuery(void* cls, MHD_ValueKind, const char* key, const char* value) {
    static_cast<HttpRequest*>(cls)->query.emplace_back(percentDecode(key, true),
                                                       value ? percentDecode(value, true) : std::string());
    return MHD_YES;
  }

  static MHD_Result collectHeader(void* cls, MHD_ValueKind, const char* key, const char* value) {
    static_cast<HttpRequest*>(cls)->headers.emplace_back(key, value ? value : "");
    return MHD_YES;
  }

  static void logLibrary(void* cls, const char* format, va_list args) {
    char text[512];
    std::vsnprintf(text, sizeof text, format, args);
    std::string_view line(text);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    static_cast<HttpServer*>(cls)->problem("http: " + std::string(line));
  }
};

HttpServer::~HttpServer() { stop(); }

void HttpServer::received(MHD_Connection* connection) {
  std::lock_guard lock(readingMutex_);
  if (Reading* r = HttpServerCalls::readingOf(connection)) r->receiving = false;
}

void HttpServer::expectRequest(MHD_Connection* connection) {
  std::lock_guard lock(readingMutex_);
  if (Reading* r = HttpServerCalls::readingOf(connection)) {
    r->receiving = true;
    r->by = std::chrono::steady_clock::now() + std::chrono::seconds(options_.requestReadSeconds);
  }
}

void HttpServer::watchReads() {
  std::unique_lock lock(readingMutex_);
  size_t connectionPeak = 0;
  while (!watchStopping_) {
    readingStop_.wait_for(lock, std::chrono::milliseconds(250));
    if (watchStopping_) break;
    const auto now = std::chrono::steady_clock::now();
    size_t closed = 0;
    for (Reading* r : reading_) {
      if (options_.requestReadSeconds == 0) break;
      if (!r->receiving || r->closing || r->fd < 0 || now < r->by) continue;
      // The event loop sees the end of the stream and closes the connection itself.
      ::shutdown(r->fd, SHUT_RDWR);
      r->closing = true;
      ++closed;
    }
    if (closed > 0) {
      problem(std::to_string(closed) + " connection(s) closed: request not received within " +
              std::to_string(options_.requestReadSeconds) + " s");
    }
    // Many connections gone since their peak: their buffers go back to the system too.
    connectionPeak = std::max(connectionPeak, reading_.size());
    const bool drained = connectionPeak >= 1000 && reading_.size() <= connectionPeak / 4;
    if (drained) connectionPeak = reading_.size();
    lock.unlock();
    if (drained) bodyPeak_.store(std::max<size_t>(bodyPeak_.load(), kReturnMemoryAfter));
    returnMemory();
    if (onTick_) onTick_();
    lock.lock();
  }
}

unsigned HttpServer::admitConnection(Reading& reading) {
  if (connectionRate_) {
    if (unsigned retry = connectionRate_->take(reading.clientKey)) return retry;
  }
  if (openPerAddress_) {
    if (!openPerAddress_->open(reading.clientKey)) return 1;
    reading.counted = true;
  }
  return 0;
}

bool HttpServer::reserveBody(size_t bytes) {
  size_t now = bodyBytesReserved_.load();
  do {
    if (bytes > options_.bodyBytesInFlight || now > options_.bodyBytesInFlight - bytes) return false;
  } while (!bodyBytesReserved_.compare_exchange_weak(now, now + bytes));
  size_t peak = bodyPeak_.load();
  while (now + bytes > peak && !bodyPeak_.compare_exchange_weak(peak, now + bytes)) {
  }
  return true;
}

void HttpServer::releaseBody(size_t bytes) {
  if (bytes > 0) bodyBytesReserved_ -= bytes;
}

void HttpServer::returnMemory() {
  // Freed request buffers stay with the allocator's arenas; once most of a large peak has
  // drained, the free pages are handed back.
  const size_t peak = bodyPeak_.load();
  const size_t now = bodyBytesReserved_.load();
  if (peak < kReturnMemoryAfter || now > peak / 4) return;
  bodyPeak_.store(now);
#if defined(__GLIBC__)
  malloc_trim(0);
#endif
}

void HttpServer::get(std::string path, HttpHandler handler) {
  routes_.push_back({"GET", std::move(path), false, std::move(handler), {}});
}

void HttpServer::post(std::string path, HttpHandler handler, HttpAdmission admit) {
  routes_.push_back({"POST", std::move(path), false, std::move(handler), std::move(admit)});
}

void HttpServer::getPrefix(std::string prefix, HttpHandler handler) {
  routes_.push_back({"GET", std::move(prefix), true, std::move(handler), {}});
}

void HttpServer::options(std::string path, HttpHandler handler, bool prefix) {
  routes_.push_back({"OPTIONS", std::move(path), prefix, std::move(handler), {}});
}

void HttpServer::problem(std::string_view text) const {
  if (onProblem_) onProblem_(text);
}

// An answer before the body is read: the connection closes after it, so no byte of the body
// can be read as a request of its own.
void HttpServer::refuse(void* connection, Pending& pending, int status, const char* retryAfter, bool tallied) {
  HttpResponse res;
  res.status = status;
  res.tallied = tallied;
  if (errorFill_) errorFill_(status, res);
  if (retryAfter != nullptr) res.setHeader("Retry-After", retryAfter);
  res.setHeader("Connection", "close");
  answer(connection, pending, res);
  pending.answered = true;
}

const HttpServer::Route* HttpServer::route(HttpRequest& req) const {
  const std::string_view method = req.method == "HEAD" ? std::string_view("GET") : std::string_view(req.method);
  for (const Route& route : routes_) {
    if (route.method != method) continue;
    bool match = route.prefix ? req.path.compare(0, route.path.size(), route.path) == 0 : req.path == route.path;
    if (!match) continue;
    if (route.prefix) req.rest = req.path.substr(route.path.size());
    return &route;
  }
  return nullptr;
}

void HttpServer::dispatch(Pending& pending, HttpResponse& res) {
  HttpRequest& req = pending.request;
  if (const Route* found = route(req)) {
    const Route& route = *found;
    try {
      route.handler(req, res);
    } catch (const std::exception& e) {
      problem("error handling " + req.method + " " + req.path + ": " + e.what());
      res = HttpResponse{};
      res.status = 500;
      if (errorFill_) errorFill_(500, res);
    } catch (...) {
      problem("error handling " + req.method + " " + req.path + ": unknown exception");
      res = HttpResponse{};
      res.status = 500;
      if (errorFill_) errorFill_(500, res);
    }
    return;
  }
  res.status = 404;
  if (errorFill_) errorFill_(404, res);
}

namespace {

// A body made as it is sent, optionally paced.
struct Produced {
  std::function<long(uint64_t, char*, size_t)> produce;
  double bytesPerSecond = 0;
  std::chrono::steady_clock::time_point next{};
  int fd = -1;  // closed with the response
  ~Produced() {
    if (fd >= 0) ::close(fd);
  }
};

ssize_t produceBody(void* cls, uint64_t offset, char* out, size_t max) {
  auto& p = *static_cast<Produced*>(cls);
  if (p.bytesPerSecond > 0) {
    std::this_thread::sleep_until(p.next);
    max = std::min<size_t>(max, std::max<size_t>(1, static_cast<size_t>(p.bytesPerSecond)));
    p.next = std::chrono::steady_clock::now() + std::chrono::milliseconds(static_cast<int64_t>(1000.0 * static_cast<double>(max) / p.bytesPerSecond));
  }
  const long n = p.produce(offset, out, max);
  if (n < 0) return MHD_CONTENT_READER_END_WITH_ERROR;
  if (n == 0) return MHD_CONTENT_READER_END_OF_STREAM;
  return static_cast<ssize_t>(n);
}

void freeProduced(void* cls) { delete static_cast<Produced*>(cls); }

}  // namespace

void HttpServer::answer(void* connection, Pending& pending, HttpResponse& res) {
  if (beforeAnswer_) beforeAnswer_(pending.request, res);
  MHD_Response* response = nullptr;
  if (res.produce || res.bytesPerSecond > 0) {
    auto* p = new Produced;
    p->bytesPerSecond = res.bytesPerSecond;
    uint64_t size = res.produceSize;
    if (res.fileFd >= 0) {  // the response owns it now, whoever reads it
      p->fd = res.fileFd;
      res.fileFd = -1;
    }
    if (res.produce) {
      p->produce = std::move(res.produce);
    } else if (p->fd >= 0) {
      size = res.fileSize;
      p->produce = [fd = p->fd, size](uint64_t offset, char* out, size_t max) -> long {
        if (offset >= size) return 0;
        const ssize_t n = ::pread(fd, out, std::min<uint64_t>(max, size - offset), static_cast<off_t>(offset));
        return n > 0 ? static_cast<long>(n) : -1;
      };
    } else {
      size = res.body.size();
      p->produce = [body = res.body](uint64_t offset, char* out, size_t max) -> long {
        if (offset >= body.size()) return 0;
        const size_t n = std::min<size_t>(max, body.size() - offset);
        std::memcpy(out, body.data() + offset, n);
        return static_cast<long>(n);
      };
    }
    response = MHD_create_response_from_callback(size > 0 ? size : MHD_SIZE_UNKNOWN, 64 * 1024, &produceBody, p,
                                                 &freeProduced);
    if (response == nullptr) delete p;
  } else if (res.fileFd >= 0) {
    response = MHD_create_response_from_fd64(res.fileSize, res.fileFd);
    if (response != nullptr) res.fileFd = -1;  // owned by the response now
  } else {
    response = MHD_create_response_from_buffer(res.body.size(), res.body.data(), MHD_RESPMEM_MUST_COPY);
  }
  if (response == nullptr) {
    problem("cannot build the answer to " + pending.request.method + " " + pending.request.path);
    if (res.fileFd >= 0) ::close(res.fileFd);
    return;
  }
  if (!res.contentType.empty()) MHD_add_response_header(response, MHD_HTTP_HEADER_CONTENT_TYPE, res.contentType.c_str());
  for (const auto& [name, value] : res.headers) MHD_add_response_header(response, name.c_str(), value.c_str());
  if (MHD_queue_response(static_cast<MHD_Connection*>(connection), static_cast<unsigned>(res.status), response) != MHD_YES) {
    problem("cannot send the answer to " + pending.request.method + " " + pending.request.path);
  }
  MHD_destroy_response(response);
  if (onAnswer_) onAnswer_(pending.request, res);
}

bool HttpServer::handOff(void* connection, Pending& pending) {
  if (workers_.empty()) return false;
  std::lock_guard lock(jobsMutex_);
  if (draining_) return false;
  // The connection waits, without reading or timing out, until its worker resumes it.
  MHD_suspend_connection(static_cast<MHD_Connection*>(connection));
  jobs_.emplace_back(connection, &pending);
  ++unanswered_;
  jobsChanged_.notify_one();
  return true;
}

void HttpServer::work() {
  for (;;) {
    std::pair<void*, Pending*> job;
    {
      std::unique_lock lock(jobsMutex_);
      jobsChanged_.wait(lock, [this] { return !jobs_.empty() || (draining_ && unanswered_ == 0); });
      if (jobs_.empty()) return;
      job = jobs_.front();
      jobs_.pop_front();
    }
    HttpResponse res;
    dispatch(*job.second, res);
    answer(job.first, *job.second, res);
    MHD_resume_connection(static_cast<MHD_Connection*>(job.first));
    std::lock_guard lock(jobsMutex_);
    --unanswered_;
    jobsChanged_.notify_all();
  }
}

bool HttpServer::start(const HttpServerOptions& options, std::string& error) {
  options_ = options;
  trusted_.clear();
  for (const std::string& proxy : options.trustedProxies) {
    auto address = parseAddress(proxy);
    if (!address) {
      error = "not a numeric address: " + proxy;
      return false;
    }
    trusted_.insert(addressText(reinterpret_cast<const sockaddr*>(&*address)));
  }
  connectionRate_.reset();
  openPerAddress_.reset();
  if (options.connectionsPerAddress.limits()) connectionRate_ = std::make_unique<RateLimiter>(options.connectionsPerAddress);
  if (options.openConnectionsPerAddress > 0) {
    openPerAddress_ = std::make_unique<ConnectionCounter>(options.openConnectionsPerAddress);
  }
  int fd = listenSocket(options.host, options.port, error);
  if (fd < 0) return false;
  port_ = boundPort(fd);
  unsigned flags = MHD_USE_INTERNAL_POLLING_THREAD | MHD_USE_EPOLL | MHD_USE_ERROR_LOG;
  if (options.workers > 0) flags |= MHD_ALLOW_SUSPEND_RESUME;
  unsigned threads = options.threads < 1 ? 1 : options.threads;
  daemon_ = MHD_start_daemon(
      flags, 0, nullptr, nullptr, &HttpServerCalls::access, this,
      MHD_OPTION_EXTERNAL_LOGGER, &HttpServerCalls::logLibrary, this,
      MHD_OPTION_LISTEN_SOCKET, fd,
      MHD_OPTION_THREAD_POOL_SIZE, threads,
      MHD_OPTION_CONNECTION_LIMIT, options.maxConnections,
      MHD_OPTION_CONNECTION_TIMEOUT, options.idleTimeoutSeconds,
      MHD_OPTION_CONNECTION_MEMORY_LIMIT, options.connectionMemoryBytes,
      MHD_OPTION_NOTIFY_COMPLETED, &HttpServerCalls::completed, this,
      MHD_OPTION_NOTIFY_CONNECTION, &HttpServerCalls::connectionEvent, this,
      MHD_OPTION_UNESCAPE_CALLBACK, &keepEscaped, this,
      MHD_OPTION_END);
  if (daemon_ == nullptr) {
    ::close(fd);
    port_ = -1;
    error = "cannot start the HTTP server on " + options.host + ":" + std::to_string(options.port);
    return false;
  }
  draining_ = false;
  for (unsigned i = 0; i < options.workers; ++i) workers_.emplace_back([this] { work(); });
  watchStopping_ = false;
  watcher_ = std::thread([this] { watchReads(); });
  return true;
}

void HttpServer::stop() {
  std::lock_guard lock(stopMutex_);
  if (daemon_ == nullptr) return;
  // No connection may stay suspended when the library stops: further requests are answered
  // on the event loops, and the workers end once every handed-off request is answered.
  {
    std::lock_guard jobs(jobsMutex_);
    draining_ = true;
    jobsChanged_.notify_all();
  }
  for (auto& w : workers_) w.join();
  workers_.clear();
  if (watcher_.joinable()) {
    {
      std::lock_guard reading(readingMutex_);
      watchStopping_ = true;
    }
    readingStop_.notify_all();
    watcher_.join();
  }
  MHD_stop_daemon(daemon_);
  daemon_ = nullptr;
}

}  // namespace server
