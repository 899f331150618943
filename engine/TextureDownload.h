#pragma once
// Downloads an image by HTTP GET and decodes it into a texture: an operation a task can
// await (`co_await *download`). A reply that does not decode ends as a data-processing error.
// Given a worker pool, the bytes are decoded there and done() turns true once they are, so
// a large image never costs a frame; without one they decode on first use of the result.
// Given a box, the picture is decoded at the size it is drawn at (see ImageBox).
#include <memory>
#include <string>

#include "engine/Http.h"
#include "engine/Render.h"
#include "engine/Worker.h"

namespace engine {

// The size an image is drawn at, in pixels. A picture larger than it is decoded smaller: SVG is
// rasterised at that size and raster images are scaled down (never up), to cover the box, or
// with `fitInside` to fit in it, keeping their aspect. Zero sizes: the picture's own size.
struct ImageBox {
  int width = 0;
  int height = 0;
  bool fitInside = false;
};

// Decodes image bytes for a box as above; nullptr when they are no image.
TexturePtr decodeImageFor(const std::string& bytes, ImageBox box, std::string name = {});

class TextureDownload {
 public:
  TextureDownload(HttpClient& http, const std::string& url, HttpOptions options = {}, WorkerPool* decodeOn = nullptr,
                  ImageBox box = {});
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
  ImageBox box_;
  mutable std::unique_ptr<BackgroundResult<TexturePtr>> job_;
  mutable bool decoded_ = false;
  mutable TexturePtr texture_;
  mutable std::string decodeError_;
};

}  // namespace engine
