#include "engine/TextureDownload.h"

namespace engine {

TextureDownload::TextureDownload(HttpClient& http, const std::string& url, HttpOptions options, WorkerPool* decodeOn)
    : request_(http.get(url, options)), pool_(decodeOn) {}

bool TextureDownload::done() const {
  if (!request_->done()) return false;
  if (!pool_ || decoded_ || request_->result() != HttpResult::Success) return true;
  if (!job_) {
    // The worker decodes its own copy: the request may be gone before the work runs.
    job_ = runInBackground(*pool_, [bytes = request_->body(), name = request_->url()] {
      return Texture::fromBytes(bytes.data(), bytes.size(), name);
    });
  }
  return job_->done();
}

void TextureDownload::decode() const {
  if (decoded_ || !request_->done()) return;
  if (request_->result() != HttpResult::Success) {
    decoded_ = true;
    return;
  }
  if (job_) {
    if (!job_->done()) return;  // still decoding: the outcome is not known yet
    texture_ = std::move(job_->value());
    job_.reset();
  } else {
    const std::string& body = request_->body();
    texture_ = Texture::fromBytes(body.data(), body.size(), request_->url());
  }
  decoded_ = true;
  if (!texture_) decodeError_ = "the reply from " + request_->url() + " is not an image that decodes";
}

HttpResult TextureDownload::result() const {
  decode();
  if (request_->result() == HttpResult::Success && !texture_) {
    return decoded_ ? HttpResult::DataProcessingError : HttpResult::InProgress;
  }
  return request_->result();
}

const std::string& TextureDownload::error() const {
  decode();
  return decodeError_.empty() ? request_->error() : decodeError_;
}

TexturePtr TextureDownload::texture() const {
  decode();
  return texture_;
}

}  // namespace engine
