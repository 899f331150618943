#pragma once
// HTTP client over libcurl's multi interface (in a browser, over its fetch: engine/web/HttpFetch.cpp).
// step() is called once per frame on the main thread and never blocks; a request finishes as
// one of four outcomes.
#include <cstdint>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine {

class Log;

enum class HttpResult {
  InProgress,
  Success,
  ConnectionError,      // no connection, time-out, stall, deadline, body past its bound, cancelled
  ProtocolError,        // the server answered with an HTTP error status (>= 400)
  DataProcessingError,  // the reply arrived but could not be used (e.g. an image that does not decode)
};

const char* httpResultName(HttpResult r);

// Every request ends this long after its start unless its caller sets another bound: a server
// that trickles its reply cannot hold a request open for longer.
inline constexpr long kRequestDeadlineSeconds = 45;

struct HttpOptions {
  long connectTimeoutSeconds = 15;
  // The request ends as a connection error when no byte arrives for this long.
  long stallTimeoutSeconds = 30;
  // The request ends as a connection error when it has not finished this long after its
  // start, however steadily bytes arrive; 0 for no overall bound.
  long deadlineSeconds = kRequestDeadlineSeconds;
  // Bound on the body (in memory or in the file), counted after decompression, so a small
  // compressed reply cannot grow past it; past it the request ends as a connection error.
  size_t maxBodyBytes = 8u << 20;
  std::vector<std::string> headers;  // "Name: value"
};

class HttpClient;

class HttpRequest {
 public:
  ~HttpRequest();  // aborts the transfer if it is still running
  HttpRequest(const HttpRequest&) = delete;
  HttpRequest& operator=(const HttpRequest&) = delete;

  bool done() const { return result_ != HttpResult::InProgress; }
  HttpResult result() const { return result_; }
  long status() const { return status_; }
  const std::string& error() const { return error_; }
  const std::string& body() const { return body_; }
  // Moves the body out (its buffer, spare capacity included), for a reader that keeps it.
  std::string takeBody() { return std::move(body_); }
  const std::string& url() const { return url_; }
  // A header of the reply (the name in any case), empty when it has none.
  std::string header(std::string_view name) const;
  // For downloads to a file: bytes written so far, and the expected total (0 when unknown).
  uint64_t receivedBytes() const { return received_; }
  uint64_t expectedBytes() const { return expected_; }
  float progress() const;

 private:
  friend class HttpClient;
  friend struct HttpCallbacks;
  HttpRequest() = default;
  void finish(HttpResult r, std::string err);
  void complete(int curlCode);  // maps libcurl's outcome, then releases the transfer
  void release();               // frees the easy handle and header list, closes the file

  HttpClient* client_ = nullptr;
  void* easy_ = nullptr;
  void* headerList_ = nullptr;
  std::string method_ = "GET";
  std::string url_;
  std::string postBody_;
  std::string contentType_;
  std::string filePath_;  // non-empty: body goes to this file instead of memory
  std::FILE* file_ = nullptr;
  HttpOptions options_;
  HttpResult result_ = HttpResult::InProgress;
  long status_ = 0;
  std::string error_;
  std::string body_;
  std::vector<std::pair<std::string, std::string>> replyHeaders_;
  uint64_t received_ = 0;
  uint64_t expected_ = 0;
  bool sinkChosen_ = false;  // decided on the first body byte: file, or memory for error replies
  bool toFile_ = false;
  bool overflow_ = false;
  bool stalled_ = false;
  bool pastDeadline_ = false;
  int64_t startMs_ = 0;  // steady clock
  int64_t lastActivityMs_ = 0;  // steady clock; the last time a byte went either way
  uint64_t seenDown_ = 0;
  uint64_t seenUp_ = 0;
  int writeErrno_ = 0;  // non-zero: writing the file failed
  char curlError_[256] = {};
#ifdef __EMSCRIPTEN__
  bool transferEnded_ = false;  // the browser reported the end; step() finishes the request
#endif
};

class HttpClient {
 public:
  explicit HttpClient(Log& log);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // The CA certificates trusted for HTTPS, as PEM text, in place of the system's. Without
  // one the system's are trusted (desktop); a platform with no system store gives its own.
  void setCaBundle(std::string pem);
  // An extra CA file trusted beside the bundle (tests use a local CA).
  void setCaFile(std::string path);

  std::unique_ptr<HttpRequest> get(const std::string& url, HttpOptions options = {});
  std::unique_ptr<HttpRequest> post(const std::string& url, std::string body, std::string contentType,
                                    HttpOptions options = {});
  // Streams the body into a file (created/truncated). maxBodyBytes bounds the file size.
  // The file is closed when the request ends; after a failure it holds what arrived, and
  // the body of an HTTP error reply goes to body() instead of the file.
  std::unique_ptr<HttpRequest> download(const std::string& url, const std::string& filePath,
                                        HttpOptions options = {});

  // Advances every transfer without blocking and finishes the completed ones.
  void step();
  size_t activeCount() const { return active_.size() + waiting_.size(); }
  // While held, new requests wait (their deadlines running) and libcurl is not loaded: a window
  // holds them until its first screen is shown whole, so that loading the network libraries
  // (the dynamic loader's lock, their pages and relocations) does not slow the graphics
  // driver's start and the first frame's uploads. Unheld, libcurl loads on a worker, and requests made
  // before it is ready start in the first step() after.
  void holdStarts(bool on);

 private:
  friend class HttpRequest;
  std::unique_ptr<HttpRequest> start(std::unique_ptr<HttpRequest> req, const std::string& contentType);
  void launch(HttpRequest* req);  // hands a checked request to libcurl, or finishes it failed
  void refuse(HttpRequest& req, HttpResult result, std::string text);  // logs it and ends it failed
  // Checks a new request (scheme, headers) and readies it to go out; false: refused and ended.
  bool admit(HttpRequest& req, const std::string& contentType);
  void detach(HttpRequest* req);
  void applyTrust(void* easy);
  Log& log_;
  void* multi_ = nullptr;
  bool curlReported_ = false;  // the missing library is logged once
  bool held_ = false;
  std::vector<HttpRequest*> waiting_;  // checked, not yet handed to libcurl
  std::string caFile_;
  bool hasBundle_ = false;
  std::string bundle_;
  bool trustReady_ = false;
  std::string systemFolder_;  // the system's certificate folder, used beside an extra CA
  std::string trustedPem_;    // otherwise: the bundle (or the system's) and the extra CA, read once
  std::vector<HttpRequest*> active_;
};

}  // namespace engine
