// What the HTTP clients share whichever transport carries the requests (libcurl's on desktop,
// engine/Http.cpp; the browser's fetch, engine/web/HttpFetch.cpp): making requests, the checks a
// request passes before it goes out, refusals, and reading a reply's headers and progress.
#include <algorithm>
#include <cctype>

#include "engine/Http.h"
#include "engine/HttpText.h"
#include "engine/Log.h"

namespace engine {

using namespace httptext;

const char* httpResultName(HttpResult r) {
  switch (r) {
    case HttpResult::InProgress: return "InProgress";
    case HttpResult::Success: return "Success";
    case HttpResult::ConnectionError: return "ConnectionError";
    case HttpResult::ProtocolError: return "ProtocolError";
    case HttpResult::DataProcessingError: return "DataProcessingError";
  }
  return "Unknown";
}

std::string HttpRequest::header(std::string_view name) const {
  const auto same = [](char a, char b) {
    return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
  };
  for (const auto& [key, value] : replyHeaders_) {
    if (key.size() == name.size() && std::equal(key.begin(), key.end(), name.begin(), same)) return value;
  }
  return {};
}

float HttpRequest::progress() const {
  if (expected_ > 0) return std::min(1.0f, static_cast<float>(static_cast<double>(received_) / expected_));
  return result_ == HttpResult::Success ? 1.0f : 0.0f;
}

std::unique_ptr<HttpRequest> HttpClient::get(const std::string& url, HttpOptions options) {
  std::unique_ptr<HttpRequest> req(new HttpRequest());
  req->url_ = url;
  req->options_ = std::move(options);
  return start(std::move(req), {});
}

std::unique_ptr<HttpRequest> HttpClient::post(const std::string& url, std::string body, std::string contentType,
                                              HttpOptions options) {
  std::unique_ptr<HttpRequest> req(new HttpRequest());
  req->method_ = "POST";
  req->url_ = url;
  req->postBody_ = std::move(body);
  req->options_ = std::move(options);
  return start(std::move(req), contentType);
}

std::unique_ptr<HttpRequest> HttpClient::download(const std::string& url, const std::string& filePath,
                                                  HttpOptions options) {
  std::unique_ptr<HttpRequest> req(new HttpRequest());
  req->url_ = url;
  req->filePath_ = filePath;
  req->options_ = std::move(options);
  return start(std::move(req), {});
}

void HttpClient::refuse(HttpRequest& req, HttpResult result, std::string text) {
  log_.warning("HTTP " + req.method_ + " " + urlForLog(req.url_) + " refused: " + text);
  req.release();
  req.client_ = nullptr;
  req.finish(result, std::move(text));
}

bool HttpClient::admit(HttpRequest& req, const std::string& contentType) {
  // Only web schemes: anything else (file, ftp, ...) could reach local files or other services.
  const std::string scheme = schemeOf(req.url_);
  if (scheme != "http" && scheme != "https") {
    refuse(req, HttpResult::ConnectionError, "unsupported URL scheme (only http and https): " + urlForLog(req.url_));
    return false;
  }
  if (hasLineBreak(contentType)) {
    refuse(req, HttpResult::ConnectionError, "invalid content type");
    return false;
  }
  // A line break in a header would let its value inject further headers or a request.
  for (const std::string& h : req.options_.headers)
    if (hasLineBreak(h) || h.find(':') == std::string::npos) {
      refuse(req, HttpResult::ConnectionError, "invalid request header");
      return false;
    }
  req.contentType_ = contentType;
  req.client_ = this;
  req.lastActivityMs_ = req.startMs_ = nowMs();
  return true;
}

}  // namespace engine
