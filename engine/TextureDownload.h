#pragma once
// Downloads an image by HTTP GET and decodes it into a texture: an operation a task can
// await (`co_await *download`). A reply that does not decode ends as a data-processing error.
// Given a worker pool, the bytes are decoded there and done() turns true once they are, so
// a large image never costs a frame; without one they decode on first use of the result.
#include <memory>
#include <string>

#include "engine/Http.h"
#include "engine/Render.h"
#include "engine/Worker.h"

namespace engine {

class TextureDownload {
 public:
  TextureDownload(HttpClient& http, const std::string& url, HttpOptions options = {}, WorkerPool* decodeOn = nullptr);
  bool done() const;
  // Valid once done(): the outcome, with DataProcessingError for bytes that are no image.
  HttpResult result() const;
  const std::string& error() const;
  // The decoded texture; nullptr unless the result is Success.
  TexturePtr texture() const;
  const HttpRequest& request() const { return *request_; }

 private:
  void decode() const;
  std::unique_ptr<HttpRequest> request_;
  WorkerPool* pool_ = nullptr;
  mutable std::unique_ptr<BackgroundResult<TexturePtr>> job_;
  mutable bool decoded_ = false;
  mutable TexturePtr texture_;
  mutable std::string decodeError_;
};

}  // namespace engine
