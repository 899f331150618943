#include "engine/Http.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <sstream>

#include "engine/HttpCurl.h"
#include "engine/HttpText.h"
#include "engine/Log.h"

namespace engine {

using namespace httptext;

// ---------------------------------------------------------------------------------------------
// HttpRequest

struct HttpCallbacks {
  static size_t write(char* data, size_t size, size_t count, void* user);
  static size_t header(char* data, size_t size, size_t count, void* user);
  static int progress(void* user, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal, curl_off_t ulNow);
};

size_t HttpCallbacks::write(char* data, size_t size, size_t count, void* user) {
  auto* req = static_cast<HttpRequest*>(user);
  const size_t len = size * count;
  CURL* easy = static_cast<CURL*>(req->easy_);
  if (!req->sinkChosen_) {
    req->sinkChosen_ = true;
    long status = 0;
    curlApi().easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    req->toFile_ = req->file_ != nullptr && status < 400;
    curl_off_t length = -1;
    if (curlApi().easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK && length > 0)
      req->expected_ = static_cast<uint64_t>(length);
  }
  if (req->received_ + len > req->options_.maxBodyBytes) {
    req->overflow_ = true;
    return 0;  // anything but len aborts the transfer
  }
  if (req->toFile_) {
    if (std::fwrite(data, 1, len, req->file_) != len) {
      req->writeErrno_ = errno != 0 ? errno : EIO;
      return 0;
    }
  } else {
    req->body_.append(data, len);
  }
  req->received_ += len;
  return len;
}

// Keeps the reply's header lines; a new status line (after an interim 100 reply) starts over.
size_t HttpCallbacks::header(char* data, size_t size, size_t count, void* user) {
  auto* req = static_cast<HttpRequest*>(user);
  const size_t len = size * count;
  std::string_view line(data, len);
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
  if (line.rfind("HTTP/", 0) == 0) {
    req->replyHeaders_.clear();
  } else if (auto colon = line.find(':'); colon != std::string_view::npos && req->replyHeaders_.size() < 100) {
    std::string_view value = line.substr(colon + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
    req->replyHeaders_.emplace_back(std::string(line.substr(0, colon)), std::string(value));
  }
  return len;
}


// Ends the transfer once no byte has moved either way for the stall time-out. libcurl's own
// low-speed check averages over a window of several seconds, so it reacts late after a
// reply stops halfway; this one measures from the last byte.
int HttpCallbacks::progress(void* user, curl_off_t, curl_off_t dlNow, curl_off_t, curl_off_t ulNow) {
  auto* req = static_cast<HttpRequest*>(user);
  const int64_t now = nowMs();
  const auto down = static_cast<uint64_t>(dlNow);
  const auto up = static_cast<uint64_t>(ulNow);
  if (down != req->seenDown_ || up != req->seenUp_) {
    req->seenDown_ = down;
    req->seenUp_ = up;
    req->lastActivityMs_ = now;
  }
  if (req->options_.deadlineSeconds > 0 && now - req->startMs_ >= req->options_.deadlineSeconds * 1000) {
    req->pastDeadline_ = true;
    return 1;  // aborts with CURLE_ABORTED_BY_CALLBACK
  }
  if (req->options_.stallTimeoutSeconds > 0 && now - req->lastActivityMs_ >= req->options_.stallTimeoutSeconds * 1000) {
    req->stalled_ = true;
    return 1;
  }
  return 0;
}

HttpRequest::~HttpRequest() {
  if (client_ != nullptr) client_->detach(this);
  release();
}


void HttpRequest::finish(HttpResult r, std::string err) {
  result_ = r;
  error_ = std::move(err);
}

void HttpRequest::release() {
  if (easy_ != nullptr) {
    curlApi().easy_cleanup(static_cast<CURL*>(easy_));
    easy_ = nullptr;
  }
  if (headerList_ != nullptr) {
    curlApi().slist_free_all(static_cast<curl_slist*>(headerList_));
    headerList_ = nullptr;
  }
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
}

void HttpRequest::complete(int curlCode) {
  const auto code = static_cast<CURLcode>(curlCode);
  CURL* easy = static_cast<CURL*>(easy_);
  long status = 0;
  curlApi().easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  status_ = status;

  if (overflow_ || code == CURLE_FILESIZE_EXCEEDED) {
    finish(HttpResult::ConnectionError, tooLargeText(options_.maxBodyBytes));
  } else if (pastDeadline_ || (code == CURLE_OPERATION_TIMEDOUT && options_.deadlineSeconds > 0 &&
                                nowMs() - startMs_ >= options_.deadlineSeconds * 1000)) {
    finish(HttpResult::ConnectionError,
           "no complete reply within " + std::to_string(options_.deadlineSeconds) + " seconds");
  } else if (stalled_) {
    finish(HttpResult::ConnectionError,
           "no data received for " + std::to_string(options_.stallTimeoutSeconds) + " seconds");
  } else if (writeErrno_ != 0) {
    finish(HttpResult::DataProcessingError, "cannot write " + filePath_ + ": " + std::strerror(writeErrno_));
  } else if (code != CURLE_OK) {
    finish(HttpResult::ConnectionError, curlError_[0] != '\0' ? curlError_ : curlApi().easy_strerror(code));
  } else if (status >= 400) {
    finish(HttpResult::ProtocolError, "HTTP " + std::to_string(status));
  } else {
    finish(HttpResult::Success, {});
  }

  // A file only counts as written once it is flushed and closed.
  if (file_ != nullptr) {
    const bool closed = std::fclose(file_) == 0;
    const int closeErrno = errno;
    file_ = nullptr;
    if (!closed && result_ == HttpResult::Success)
      finish(HttpResult::DataProcessingError, "cannot write " + filePath_ + ": " + std::strerror(closeErrno));
  }
  release();
}

// ---------------------------------------------------------------------------------------------
// HttpClient

HttpClient::HttpClient(Log& log) : log_(log) {
  active_.reserve(16);
  waiting_.reserve(16);
}

void HttpClient::holdStarts(bool on) {
  held_ = on;
  if (!on) preloadCurl();
}

HttpClient::~HttpClient() {
  // Requests may outlive the client: end them here so they never touch it again.
  for (HttpRequest* req : active_) {
    curlApi().multi_remove_handle(static_cast<CURLM*>(multi_), static_cast<CURL*>(req->easy_));
    req->release();
    req->client_ = nullptr;
    req->finish(HttpResult::ConnectionError, "cancelled");
  }
  active_.clear();
  for (HttpRequest* req : waiting_) {
    req->client_ = nullptr;
    req->finish(HttpResult::ConnectionError, "cancelled");
  }
  waiting_.clear();
  if (multi_ != nullptr) curlApi().multi_cleanup(static_cast<CURLM*>(multi_));
  finishCurlLoad();
}

void HttpClient::setCaBundle(std::string pem) {
  bundle_ = std::move(pem);
  hasBundle_ = true;
  trustReady_ = false;
}

void HttpClient::setCaFile(std::string path) {
  caFile_ = std::move(path);
  trustReady_ = false;
}

namespace {
bool readWhole(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream ss;
  ss << in.rdbuf();
  out = ss.str();
  return true;
}
}  // namespace

// Without a bundle or an extra CA, curl's defaults trust the system's certificates. An extra CA
// alone goes to curl as its CA file while the system's hashed certificate folder stays in use
// (cheap: certificates are looked up by name). A bundle, or an extra CA on a system without
// that folder, goes to curl as one PEM text (the bundle or the system's bundle file, then the
// extra CA), which is then the whole trust.
void HttpClient::applyTrust(void* handle) {
  CURL* easy = static_cast<CURL*>(handle);
  if (!hasBundle_ && caFile_.empty()) return;
  if (!trustReady_) {
    trustReady_ = true;
    systemFolder_.clear();
    trustedPem_.clear();
    char* folder = nullptr;
    if (!hasBundle_ && curlApi().easy_getinfo(easy, CURLINFO_CAPATH, &folder) == CURLE_OK && folder) systemFolder_ = folder;
    if (systemFolder_.empty()) {
      trustedPem_ = bundle_;
      if (!hasBundle_) {
        char* system = nullptr;
        curlApi().easy_getinfo(easy, CURLINFO_CAINFO, &system);
        if (system && !readWhole(system, trustedPem_))
          log_.warning(std::string("Cannot read the system's CA bundle ") + system);
      }
      if (!caFile_.empty()) {
        std::string extra;
        if (readWhole(caFile_, extra)) trustedPem_ += "\n" + extra;
        else log_.error("Cannot read the CA file " + caFile_);
      }
    } else if (std::ifstream(caFile_).fail()) {
      log_.error("Cannot read the CA file " + caFile_);
    }
  }
  if (!systemFolder_.empty()) {
    curlApi().easy_setopt(easy, CURLOPT_CAINFO, caFile_.c_str());
    curlApi().easy_setopt(easy, CURLOPT_CAPATH, systemFolder_.c_str());
    return;
  }
  curl_blob blob{trustedPem_.data(), trustedPem_.size(), CURL_BLOB_COPY};
  curlApi().easy_setopt(easy, CURLOPT_CAINFO_BLOB, &blob);
  curlApi().easy_setopt(easy, CURLOPT_CAPATH, nullptr);
}





std::unique_ptr<HttpRequest> HttpClient::start(std::unique_ptr<HttpRequest> req, const std::string& contentType) {
  if (!admit(*req, contentType)) return req;
  // Never waits for libcurl: until it is loaded, requests wait and a later step() starts them.
  if (!held_) preloadCurl();
  if (held_ || !curlLoaded()) waiting_.push_back(req.get());
  else launch(req.get());
  return req;
}

void HttpClient::launch(HttpRequest* req) {
  auto fail = [&](HttpResult result, std::string text) { refuse(*req, result, std::move(text)); };
  const CurlApi& curl = curlApi();
  if (multi_ == nullptr) {
    if (!curl.ok) {
      if (!curlReported_) log_.error("No network: " + curl.error);
      curlReported_ = true;
      return fail(HttpResult::ConnectionError, "no network library: " + curl.error);
    }
    multi_ = curl.multi_init();
    if (multi_ == nullptr) return fail(HttpResult::ConnectionError, "cannot start transfers");
  }

  curl_slist* headers = nullptr;
  for (const std::string& h : req->options_.headers) headers = curl.slist_append(headers, h.c_str());
  if (req->method_ == "POST") {
    if (!req->contentType_.empty()) headers = curl.slist_append(headers, ("Content-Type: " + req->contentType_).c_str());
    // No "Expect: 100-continue" round trip before larger bodies.
    headers = curl.slist_append(headers, "Expect:");
  }
  req->headerList_ = headers;

  CURL* easy = curl.easy_init();
  if (easy == nullptr) return fail(HttpResult::ConnectionError, "cannot create transfer");
  req->easy_ = easy;

  curl.easy_setopt(easy, CURLOPT_URL, req->url_.c_str());
  curl.easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl.easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl.easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl.easy_setopt(easy, CURLOPT_PRIVATE, req);
  curl.easy_setopt(easy, CURLOPT_ERRORBUFFER, req->curlError_);
  curl.easy_setopt(easy, CURLOPT_WRITEFUNCTION, HttpCallbacks::write);
  curl.easy_setopt(easy, CURLOPT_WRITEDATA, req);
  curl.easy_setopt(easy, CURLOPT_HEADERFUNCTION, HttpCallbacks::header);
  curl.easy_setopt(easy, CURLOPT_HEADERDATA, req);
  curl.easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  curl.easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, HttpCallbacks::progress);
  curl.easy_setopt(easy, CURLOPT_XFERINFODATA, req);
  curl.easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, req->options_.connectTimeoutSeconds);
  curl.easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl.easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, req->options_.stallTimeoutSeconds);
  // The progress callback ends a request at its deadline; libcurl's own bound, a second
  // later, backs it up while no callback runs (name resolution).
  if (req->options_.deadlineSeconds > 0)
    curl.easy_setopt(easy, CURLOPT_TIMEOUT_MS, req->options_.deadlineSeconds * 1000L + 1000L);
  // Refuses a reply whose announced length is already past the bound; the write callback
  // enforces it for replies of unknown length and for compressed ones as they are decoded.
  curl.easy_setopt(easy, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(req->options_.maxBodyBytes));
  // Offers every encoding libcurl decodes (gzip among them); the write callback sees, and the
  // body bound counts, the decoded bytes.
  curl.easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
  curl.easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
  curl.easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
  applyTrust(easy);
  if (headers != nullptr) curl.easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  if (req->method_ == "POST") {
    curl.easy_setopt(easy, CURLOPT_POST, 1L);
    curl.easy_setopt(easy, CURLOPT_POSTFIELDS, req->postBody_.data());
    curl.easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(req->postBody_.size()));
  }

  if (!req->filePath_.empty()) {
    req->file_ = std::fopen(req->filePath_.c_str(), "wb");
    if (req->file_ == nullptr)
      return fail(HttpResult::DataProcessingError,
                  "cannot open " + req->filePath_ + " for writing: " + std::strerror(errno));
  }

  if (curl.multi_add_handle(static_cast<CURLM*>(multi_), easy) != CURLM_OK)
    return fail(HttpResult::ConnectionError, "cannot start transfer");
  active_.push_back(req);
}

void HttpClient::step() {
  if (!waiting_.empty() && !held_ && curlLoaded()) {
    for (HttpRequest* req : waiting_) launch(req);  // adds to active_ only
    waiting_.clear();
  }
  if (active_.empty()) return;
  CURLM* multi = static_cast<CURLM*>(multi_);
  int running = 0;
  curlApi().multi_perform(multi, &running);
  int queued = 0;
  while (CURLMsg* msg = curlApi().multi_info_read(multi, &queued)) {
    if (msg->msg != CURLMSG_DONE) continue;
    CURL* easy = msg->easy_handle;
    const CURLcode code = msg->data.result;
    HttpRequest* req = nullptr;
    curlApi().easy_getinfo(easy, CURLINFO_PRIVATE, &req);
    if (req == nullptr) continue;
    detach(req);
    req->complete(code);
    if (req->result_ != HttpResult::Success)
      log_.info("HTTP " + req->method_ + " " + urlForLog(req->url_) + ": " + httpResultName(req->result_) + ": " +
                req->error_);
  }
}

void HttpClient::detach(HttpRequest* req) {
  if (std::erase(waiting_, req) > 0) {
    req->client_ = nullptr;
    return;
  }
  curlApi().multi_remove_handle(static_cast<CURLM*>(multi_), static_cast<CURL*>(req->easy_));
  req->client_ = nullptr;
  std::erase(active_, req);
}

}  // namespace engine
