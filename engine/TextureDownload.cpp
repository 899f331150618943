#include "engine/TextureDownload.h"

namespace engine {

TextureDownload::TextureDownload(HttpClient& http, const std::string& url, HttpOptions options)
    : request_(http.get(url, options)) {}

void TextureDownload::decode() const {
  if (decoded_ || !request_->done()) return;
  decoded_ = true;
  if (request_->result() != HttpResult::Success) return;
  const std::string& body = request_->body();
  texture_ = Texture::fromBytes(body.data(), body.size(), request_->url());
  if (!texture_) decodeError_ = "the reply from " + request_->url() + " is not an image that decodes";
}

HttpResult TextureDownload::result() const {
  decode();
  if (request_->result() == HttpResult::Success && !texture_) return HttpResult::DataProcessingError;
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
