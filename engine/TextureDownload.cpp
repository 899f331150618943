#include "engine/TextureDownload.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>

#include "engine/SdlImage.h"

namespace engine {

namespace {

// Takes ownership of s: it comes back as is or is freed after conversion. Null passes through, and
// a failed conversion also gives null.
SDL_Surface* rgba(SDL_Surface* s) {
  if (!s || s->format->format == SDL_PIXELFORMAT_RGBA32) return s;
  SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(s);
  return c;
}

// Scales a decoded picture down to the box (see ImageBox); takes `s` and returns the result.
SDL_Surface* shrinkTo(SDL_Surface* s, ImageBox box) {
  if (!s || box.width <= 0 || box.height <= 0) return s;
  const double sx = static_cast<double>(box.width) / s->w, sy = static_cast<double>(box.height) / s->h;
  // The larger ratio covers the box and the smaller fits inside it. For a 4000 x 2000 picture and
  // a 1000 x 1000 box, covering scales by 0.5 to 2000 x 1000, fitting by 0.25 to 1000 x 500.
  const double scale = box.fitInside ? std::min(sx, sy) : std::max(sx, sy);
  if (scale >= 1) return s;
  const int w = std::max(1, static_cast<int>(std::ceil(s->w * scale)));
  const int h = std::max(1, static_cast<int>(std::ceil(s->h * scale)));
  SDL_Surface* out = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  if (!out || SDL_SoftStretchLinear(s, nullptr, out, nullptr) != 0) {
    if (out) SDL_FreeSurface(out);
    return s;  // drawn scaled instead
  }
  SDL_FreeSurface(s);
  return out;
}

}  // namespace

TexturePtr decodeImageFor(const std::string& bytes, ImageBox box, std::string name) {
  if (bytes.empty() || bytes.size() > (64u << 20)) return nullptr;
  const SdlImageApi& img = sdlImage();  // loaded on this thread when it is the first to need it
  if (!img.ok) return nullptr;
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  if (!rw) return nullptr;
  SDL_Surface* s = nullptr;
  if (box.width > 0 && box.height > 0 && img.isSvg(rw)) {
    // Rasterised at the box's width, keeping the aspect; at its height when that misses the box.
    s = img.loadSizedSvg(rw, box.width, 0);
    if (s && (box.fitInside ? s->h > box.height : s->h < box.height)) {
      SDL_FreeSurface(s);
      SDL_RWseek(rw, 0, RW_SEEK_SET);
      s = img.loadSizedSvg(rw, 0, box.height);
    }
    s = rgba(s);
  } else {
    s = shrinkTo(rgba(img.load(rw, 0)), box);
  }
  SDL_RWclose(rw);
  return s ? Texture::fromSurface(s, std::move(name)) : nullptr;
}

TextureDownload::TextureDownload(HttpClient& http, const std::string& url, HttpOptions options, WorkerPool* decodeOn,
                                 ImageBox box)
    : request_(http.get(url, options)), pool_(decodeOn), box_(box) {}

bool TextureDownload::done() const {
  if (!request_->done()) return false;
  if (!pool_ || decoded_ || request_->result() != HttpResult::Success) return true;
  // The first poll after a successful download starts the job, so with a pool done() has to be
  // polled for background decoding to begin. The body is moved out of the request, and job_ keeps
  // this from happening twice.
  if (!job_) {
    // The worker owns the bytes: the request may be gone before the work runs.
    job_ = runInBackground(*pool_, [bytes = request_->takeBody(), name = request_->url(), box = box_] {
      return decodeImageFor(bytes, box, name);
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
    // Reached when no job was started: there is no pool, or the outcome was asked for before
    // done() was polled.
    texture_ = decodeImageFor(request_->body(), box_, request_->url());
  }
  decoded_ = true;
  if (!texture_) decodeError_ = "the reply from " + request_->url() + " is not an image that decodes";
}

HttpResult TextureDownload::result() const {
  decode();
  if (request_->result() == HttpResult::Success && !texture_) {
    // A successful request without a texture means either that decoding failed or that the worker
    // is still busy; decoded_ tells the two apart.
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
