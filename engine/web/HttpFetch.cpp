// The HTTP client in a browser: each request is one of the browser's own (emscripten's fetch),
// with the desktop client's checks, deadlines, body bound and outcomes. The browser calls back
// between frames; step() turns what it reported into results, so requests still end during the
// frame's network step. Downloads land in memory and are written to their file at the end.
#include <emscripten/fetch.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "engine/Http.h"
#include "engine/HttpText.h"
#include "engine/Log.h"
#include "engine/web/WebStorage.h"

namespace engine {

using namespace httptext;

namespace {

emscripten_fetch_t* fetchOf(void* p) { return static_cast<emscripten_fetch_t*>(p); }

}  // namespace


struct HttpCallbacks {
  static void progress(emscripten_fetch_t* f) {
    auto* req = static_cast<HttpRequest*>(f->userData);
    if (req == nullptr) return;
    const uint64_t now = f->dataOffset + f->numBytes;
    if (now != req->seenDown_) {
      req->seenDown_ = now;
      req->lastActivityMs_ = nowMs();
    }
    if (f->totalBytes > 0) req->expected_ = f->totalBytes;
    // The browser decodes compressed replies itself; the bound is checked on what it counts
    // here, and again on the decoded body at the end.
    if (now > req->options_.maxBodyBytes || req->expected_ > req->options_.maxBodyBytes) req->overflow_ = true;
  }
  static void ended(emscripten_fetch_t* f) {
    auto* req = static_cast<HttpRequest*>(f->userData);
    if (req == nullptr) return;
    req->transferEnded_ = true;
  }
};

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
    emscripten_fetch_t* f = fetchOf(easy_);
    easy_ = nullptr;
    f->userData = nullptr;  // an abort reports to nobody
    emscripten_fetch_close(f);
  }
  if (file_ != nullptr) {
    std::fclose(file_);
    file_ = nullptr;
  }
}

// Called by step() once the browser reported the end (curlCode unused: kept for the interface).
void HttpRequest::complete(int) {
  emscripten_fetch_t* f = fetchOf(easy_);
  status_ = f->status;
  // The reply's header lines, as the browser gives them (those a page may read).
  if (const size_t n = emscripten_fetch_get_response_headers_length(f); n > 0) {
    std::string text(n + 1, '\0');
    emscripten_fetch_get_response_headers(f, text.data(), text.size());
    std::string_view rest(text.c_str());
    while (!rest.empty() && replyHeaders_.size() < 100) {
      const size_t end = rest.find('\n');
      std::string_view line = rest.substr(0, end);
      rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
      while (!line.empty() && (line.back() == '\r' || line.back() == ' ')) line.remove_suffix(1);
      const size_t colon = line.find(':');
      if (colon == std::string_view::npos) continue;
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && (value.front() == ' ' || value.front() == '\t')) value.remove_prefix(1);
      replyHeaders_.emplace_back(std::string(line.substr(0, colon)), std::string(value));
    }
  }
  const size_t bytes = static_cast<size_t>(f->numBytes);
  if (overflow_ || bytes > options_.maxBodyBytes) {
    finish(HttpResult::ConnectionError, tooLargeText(options_.maxBodyBytes));
  } else if (f->status == 0 || f->status == static_cast<unsigned short>(-1)) {
    // The browser reports a transfer broken off as status 0, its status text possibly still the
    // reply's "OK": what had arrived tells a cut reply from no connection.
    std::string why = "no connection";
    if (seenDown_ > 0)
      why = "the connection closed after " + std::to_string(seenDown_) +
            (expected_ > seenDown_ ? " of " + std::to_string(expected_) : std::string()) + " bytes";
    finish(HttpResult::ConnectionError, why);
    status_ = 0;
  } else if (f->status >= 400) {
    body_.assign(f->data != nullptr ? f->data : "", f->data != nullptr ? bytes : 0);
    received_ = bytes;
    finish(HttpResult::ProtocolError, "HTTP " + std::to_string(f->status));
  } else {
    received_ = bytes;
    if (expected_ == 0) expected_ = bytes;
    if (filePath_.empty()) {
      body_.assign(f->data != nullptr ? f->data : "", f->data != nullptr ? bytes : 0);
      finish(HttpResult::Success, {});
    } else {
      // A file only counts as written once it is flushed and closed.
      file_ = std::fopen(filePath_.c_str(), "wb");
      bool ok = file_ != nullptr && (bytes == 0 || std::fwrite(f->data, 1, bytes, file_) == bytes);
      int err = errno;
      if (file_ != nullptr) {
        if (std::fclose(file_) != 0 && ok) {
          ok = false;
          err = errno;
        }
        file_ = nullptr;
      }
      if (ok) {
        finish(HttpResult::Success, {});
        requestStorageFlush();
      } else {
        finish(HttpResult::DataProcessingError, "cannot write " + filePath_ + ": " + std::strerror(err != 0 ? err : EIO));
      }
    }
  }
  release();
}

HttpClient::HttpClient(Log& log) : log_(log) {
  active_.reserve(16);
  waiting_.reserve(16);
}

void HttpClient::holdStarts(bool on) { held_ = on; }

HttpClient::~HttpClient() {
  for (HttpRequest* req : active_) {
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
}

// The browser trusts its own certificates: a bundle or an extra CA has nothing to change.
void HttpClient::setCaBundle(std::string pem) {
  bundle_ = std::move(pem);
  hasBundle_ = true;
}

void HttpClient::setCaFile(std::string path) { caFile_ = std::move(path); }

void HttpClient::applyTrust(void*) {}





std::unique_ptr<HttpRequest> HttpClient::start(std::unique_ptr<HttpRequest> req, const std::string& contentType) {
  if (!admit(*req, contentType)) return req;
  if (held_) waiting_.push_back(req.get());
  else launch(req.get());
  return req;
}

void HttpClient::launch(HttpRequest* req) {
  // Header names and values as the null-ended list of pairs the browser's fetch takes; the
  // browser copies them when the request starts.
  std::vector<std::string> parts;
  for (const std::string& h : req->options_.headers) {
    const size_t colon = h.find(':');
    std::string value = h.substr(colon + 1);
    value.erase(0, value.find_first_not_of(' '));
    parts.push_back(h.substr(0, colon));
    parts.push_back(std::move(value));
  }
  if (req->method_ == "POST" && !req->contentType_.empty()) {
    parts.push_back("Content-Type");
    parts.push_back(req->contentType_);
  }
  std::vector<const char*> headers;
  for (const std::string& p : parts) headers.push_back(p.c_str());
  headers.push_back(nullptr);

  emscripten_fetch_attr_t attr;
  emscripten_fetch_attr_init(&attr);
  std::snprintf(attr.requestMethod, sizeof attr.requestMethod, "%s", req->method_.c_str());
  attr.attributes = EMSCRIPTEN_FETCH_LOAD_TO_MEMORY;
  attr.onsuccess = HttpCallbacks::ended;
  attr.onerror = HttpCallbacks::ended;
  attr.onprogress = HttpCallbacks::progress;
  attr.userData = req;
  attr.requestHeaders = headers.data();
  if (req->method_ == "POST") {
    attr.requestData = req->postBody_.data();
    attr.requestDataSize = req->postBody_.size();
  }
  emscripten_fetch_t* f = emscripten_fetch(&attr, req->url_.c_str());
  if (f == nullptr) return refuse(*req, HttpResult::ConnectionError, "cannot start transfer");
  req->easy_ = f;
  active_.push_back(req);
}

void HttpClient::step() {
  if (!waiting_.empty() && !held_) {
    for (HttpRequest* req : waiting_) launch(req);
    waiting_.clear();
  }
  if (active_.empty()) return;
  const int64_t now = nowMs();
  // Requests end in order of their report; the list may shrink as they do.
  std::vector<HttpRequest*> ending;
  for (HttpRequest* req : active_) {
    const HttpOptions& o = req->options_;
    if (req->transferEnded_) {
      ending.push_back(req);
      continue;
    }
    // No byte yet counts as the connection still being made.
    const long quiet = req->seenDown_ == 0 ? std::max(o.connectTimeoutSeconds, o.stallTimeoutSeconds) : o.stallTimeoutSeconds;
    if (req->overflow_) {
      req->finish(HttpResult::ConnectionError, tooLargeText(o.maxBodyBytes));
    } else if (o.deadlineSeconds > 0 && now - req->startMs_ >= o.deadlineSeconds * 1000) {
      req->pastDeadline_ = true;
      req->finish(HttpResult::ConnectionError, "no complete reply within " + std::to_string(o.deadlineSeconds) + " seconds");
    } else if (quiet > 0 && now - req->lastActivityMs_ >= quiet * 1000) {
      req->stalled_ = true;
      req->finish(HttpResult::ConnectionError, "no data received for " + std::to_string(quiet) + " seconds");
    } else {
      continue;
    }
    ending.push_back(req);
  }
  for (HttpRequest* req : ending) {
    std::erase(active_, req);
    req->client_ = nullptr;
    if (req->transferEnded_ && req->result_ == HttpResult::InProgress) req->complete(0);
    else req->release();  // aborted here: the browser's request is cancelled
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
  req->client_ = nullptr;
  std::erase(active_, req);
}

}  // namespace engine
