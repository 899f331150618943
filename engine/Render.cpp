/*
 * Decodes images into RGBA32 surfaces, uploads them through SDL's 2D renderer and draws them along
 * with filled shapes, clips and a cached backdrop texture. A texture made from a path goes from
 * nothing to a surface (on a worker when there is a pool) to a GPU texture; drawing asks for the
 * next stage and leaves the image out until it is ready. Draw calls mix their arguments into a
 * running digest before they check for a dry pass, and that digest later tells whether the stored
 * backdrop still fits. When a recording is attached, draws also add text lines and the pixels of
 * the images they use. Font sizes are opened on first use and kept, and a small component steps a
 * sprite through its frames.
 */
#include "engine/Render.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <optional>

#ifdef POUNCEO_HAVE_WEBP
#include <webp/decode.h>
#endif

#include "engine/App.h"
#include "engine/Assets.h"
#include "engine/Log.h"
#include "engine/SdlImage.h"
#include "engine/Worker.h"

namespace engine {

namespace {
// Stored brotli-compressed; each file is decompressed once and every size opens from memory.
constexpr const char* kFont = "fonts/PounceoSans.ttf.br";
constexpr const char* kBoldFont = "fonts/PounceoSans-Bold.ttf.br";

// Takes ownership of `s`: it is either returned unchanged or converted and freed, also when the
// conversion fails and null comes back. The caller must not touch `s` afterwards.
SDL_Surface* toRgba(SDL_Surface* s) {
  if (!s) return nullptr;
  if (s->format->format == SDL_PIXELFORMAT_RGBA32) return s;
  SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(s);
  return c;
}

#ifdef POUNCEO_HAVE_WEBP
// A WebP file decoded into a new RGBA32 surface. The pixels are written once: no cleared buffer
// first and no RGB copy for opaque images. `opaque` is set when the file has no alpha at all.
// Below a `scale` of 1 libwebp shrinks the image while decoding (averaging the pixels each output
// pixel covers); `full` is the file's own size either way.
SDL_Surface* decodeWebp(SDL_RWops* rw, float scale, bool& opaque, SDL_Point& full) {
  const std::optional<std::string> file = readStream(rw, 64u << 20);
  if (!file || file->empty()) return nullptr;
  const auto* data = reinterpret_cast<const uint8_t*>(file->data());
  WebPBitstreamFeatures features;
  if (WebPGetFeatures(data, file->size(), &features) != VP8_STATUS_OK) return nullptr;
  full = {features.width, features.height};
  const bool shrink = scale < 1;
  // Rounded to the nearest pixel but never below 1: a width of 1001 at 0.5 becomes 501, and a
  // width of 3 at 0.1 becomes 1 instead of 0.
  const int w = shrink ? std::max(1, static_cast<int>(std::lround(features.width * scale))) : features.width;
  const int h = shrink ? std::max(1, static_cast<int>(std::lround(features.height * scale))) : features.height;
  const size_t pitch = static_cast<size_t>(w) * 4;
  const size_t total = pitch * static_cast<size_t>(h);
  // From SDL_malloc because the surface made below ends up owning this block, and SDL_FreeSurface
  // releases it with SDL's own free.
  auto* pixels = static_cast<uint8_t*>(SDL_malloc(total));
  if (!pixels) return nullptr;
  WebPDecoderConfig config;
  bool ok = WebPInitDecoderConfig(&config);
  if (ok) {
    // With use_scaling at 0 libwebp ignores the two scaled sizes, so they can be set either way.
    config.options.use_scaling = shrink;
    config.options.scaled_width = w;
    config.options.scaled_height = h;
    config.output.colorspace = MODE_RGBA;
    // libwebp writes straight into `pixels` and leaves freeing it to us, which is why the failure
    // path below frees only that block.
    config.output.is_external_memory = 1;
    config.output.u.RGBA.rgba = pixels;
    config.output.u.RGBA.stride = static_cast<int>(pitch);
    config.output.u.RGBA.size = total;
    ok = WebPDecode(data, file->size(), &config) == VP8_STATUS_OK;
  }
  if (!ok) {
    SDL_free(pixels);
    return nullptr;
  }
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormatFrom(pixels, w, h, 32,
                                                      static_cast<int>(pitch), SDL_PIXELFORMAT_RGBA32);
  // SDL does not copy the pixels here, so without a surface they still belong to this function.
  if (!s) {
    SDL_free(pixels);
    return nullptr;
  }
  s->flags &= ~SDL_PREALLOC;  // the surface owns the pixels: SDL_FreeSurface frees them
  // Judged by the file's header alone: an image that carries an alpha channel full of 255 is not
  // opaque here, and DecodeJob::run finds that out by scanning.
  opaque = !features.has_alpha;
  return s;
}
#endif

// Decodes an image file or asset; the name's extension tells SDL_image formats it cannot sniff.
// `opaque` is set when the format alone shows every pixel opaque. WebP needs no SDL_image; other
// formats load it here, on the decoding thread, and do not decode without it. WebP decodes at
// `scale` (at most 1) of its size, other formats at theirs; `full` is the image's own size.
SDL_Surface* decodeImage(const AssetSource* source, const std::string& path, float scale, bool& opaque,
                         SDL_Point& full) {
  // Set before the early returns, so a failed decode leaves defined values behind.
  opaque = false;
  full = {0, 0};
  const size_t dot = path.find_last_of('.');
  const std::string ext = dot == std::string::npos ? std::string() : path.substr(dot + 1);
#ifdef POUNCEO_HAVE_WEBP
  // The comparison is case-sensitive: "a.webp" is decoded by libwebp, while "a.WEBP" goes to
  // SDL_image.
  const bool webp = ext == "webp";
#else
  const bool webp = false;
#endif
  if (!webp && !sdlImage().ok) return nullptr;
  SDL_RWops* rw = source ? source->open(path) : SDL_RWFromFile(path.c_str(), "rb");
  if (!rw) return nullptr;
#ifdef POUNCEO_HAVE_WEBP
  if (webp) return decodeWebp(rw, scale, opaque, full);
#endif
  (void)scale;
  SDL_Surface* s = toRgba(sdlImage().loadTyped(rw, 1, ext.c_str()));
  // `scale` is not applied on this route, so the surface has the image's own size.
  if (s) full = {s->w, s->h};
  return s;
}

// True when every pixel's alpha is 255 (RGBA32 surfaces; anything else counts as translucent).
bool fullyOpaque(SDL_Surface* s) {
  if (!s || s->format->format != SDL_PIXELFORMAT_RGBA32) return false;
  // A surface that needs locking has no directly readable pixels. Calling it translucent only
  // costs blending; the picture stays the same.
  if (SDL_MUSTLOCK(s)) return false;
  for (int y = 0; y < s->h; ++y) {
    // RGBA32 means the byte order R, G, B, A on every platform, so alpha is byte 3 of each pixel.
    // Rows start `pitch` bytes apart, which may be more than w * 4.
    const uint8_t* row = static_cast<const uint8_t*>(s->pixels) + static_cast<size_t>(y) * s->pitch;
    for (int x = 0; x < s->w; ++x)
      if (row[x * 4 + 3] != 255) return false;
  }
  return true;
}

// An opaque colour covers what is under it whatever the mode: without blending the renderer
// does not read the target, and the pixels are the same.
SDL_BlendMode fillBlend(Color c) { return c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND; }
}  // namespace

// One background decode: a worker fills `surface` and sets `done`; whoever holds the job last
// frees a surface nobody took.
struct DecodeJob {
  // Path, source and scale are filled in before the job is posted and not changed afterwards, so
  // the worker reads them without the mutex. The results below are written under it.
  std::string path;
  std::shared_ptr<const AssetSource> source;
  float scale = 1;     // of the image's own size (WebP only)
  SDL_Point full{};    // the image's own size, found on the worker
  std::mutex mutex;
  std::condition_variable ended;
  bool done = false;
  bool opaque = false;  // every pixel opaque, found on the worker
  SDL_Surface* surface = nullptr;
  ~DecodeJob() {
    if (surface) SDL_FreeSurface(surface);
  }
  // On a worker.
  void run() {
    bool isOpaque = false;
    SDL_Point size{};
    SDL_Surface* s = decodeImage(source.get(), path, scale, isOpaque, size);
    // Scanned on the worker, so the drawing thread need not walk every pixel when it uploads.
    isOpaque = isOpaque || fullyOpaque(s);
    {
      // The decode runs outside the lock, so finished() never waits for it. The results and `done`
      // change together: whoever sees `done` sees all of them.
      std::lock_guard<std::mutex> lock(mutex);
      surface = s;
      full = size;
      opaque = isOpaque;
      done = true;
    }
    ended.notify_all();
  }
  bool finished() {
    std::lock_guard<std::mutex> lock(mutex);
    return done;
  }
  void wait() {
    std::unique_lock<std::mutex> lock(mutex);
    ended.wait(lock, [&] { return done; });
  }
  // Passes ownership of the surface to the caller and leaves null, so the destructor has nothing
  // to free. It takes no lock: call it only after finished() returned true or wait() returned.
  SDL_Surface* take() {
    SDL_Surface* s = surface;
    surface = nullptr;
    return s;
  }
};

// Reads nothing yet. The file is opened when a size, the pixels or a draw is first asked for, so a
// missing file shows up only then.
std::shared_ptr<Texture> Texture::fromFile(std::string path) {
  auto t = std::shared_ptr<Texture>(new Texture());
  t->name_ = path;
  t->path_ = std::move(path);
  return t;
}

std::shared_ptr<Texture> Texture::fromAsset(std::shared_ptr<const AssetSource> source, std::string relative) {
  auto t = std::shared_ptr<Texture>(new Texture());
  t->name_ = relative;
  t->path_ = std::move(relative);
  // The shared pointer keeps the asset source alive for as long as this texture may have to decode
  // again.
  t->source_ = std::move(source);
  return t;
}

// Decodes at once, because SDL_RWFromConstMem refers to `data` without copying it; the caller may
// release the bytes after the return. Null for empty input, more than 64 MiB, or a failed decode.
std::shared_ptr<Texture> Texture::fromBytes(const void* data, size_t size, std::string name) {
  if (!data || size == 0 || size > (64u << 20) || !sdlImage().ok) return nullptr;
  SDL_RWops* rw = SDL_RWFromConstMem(data, static_cast<int>(size));
  if (!rw) return nullptr;
  SDL_Surface* s = toRgba(sdlImage().load(rw, 1));
  if (!s) return nullptr;
  return fromSurface(s, std::move(name));
}

std::shared_ptr<Texture> Texture::fromRgba(int w, int h, const uint8_t* rgba, std::string name) {
  if (w <= 0 || h <= 0 || !rgba) return nullptr;
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  if (!s) return nullptr;
  // The input rows are packed at w * 4 bytes, but the surface may pad its rows, so they are copied
  // one at a time.
  for (int y = 0; y < h; ++y)
    std::memcpy(static_cast<uint8_t*>(s->pixels) + y * s->pitch, rgba + static_cast<size_t>(y) * w * 4,
                static_cast<size_t>(w) * 4);
  return fromSurface(s, std::move(name));
}

// Takes ownership of the surface. `path_` stays empty, which marks pixels that cannot be decoded
// again: upload() and releaseDecoded() therefore keep them.
std::shared_ptr<Texture> Texture::fromSurface(SDL_Surface* surface, std::string name) {
  if (!surface) return nullptr;
  auto t = std::shared_ptr<Texture>(new Texture());
  t->surface_ = surface;
  t->name_ = std::move(name);
  t->remember();
  return t;
}

// A decode still running is not waited for. The worker's own reference keeps the job alive, and
// the job frees its surface at the end.
Texture::~Texture() {
  releaseGpu();
  if (surface_) SDL_FreeSurface(surface_);
}

// Blocks until the pixels are there. A failure is remembered in `failed_`, so later calls return
// at once instead of reading a bad file again.
bool Texture::load() {
  if (surface_) return true;
  if (failed_ || path_.empty()) return false;
  if (job_) {
    // A background decode is running: wait for it rather than decoding twice.
    job_->wait();
    surface_ = job_->take();
    job_.reset();
  } else {
    bool opaque = false;
    SDL_Point full{};
    surface_ = decodeImage(source_.get(), path_, 1, opaque, full);
    if (surface_ && opaque) opaque_ = opaqueKnown_ = true;
    // Decoded at full size, so remember() may take the image's size from the surface.
    decodedScale_ = 1;
  }
  if (!surface_) failed_ = true;
  return surface_ != nullptr;
}

// A negative width means not known yet, and asking for it then decodes on the calling thread. The
// answer is kept after the pixels are dropped; an image that cannot be decoded gives 0.
int Texture::width() {
  if (width_ < 0 && load()) remember();
  return std::max(width_, 0);
}
int Texture::height() {
  if (height_ < 0 && load()) remember();
  return std::max(height_, 0);
}
void Texture::remember() {
  // For example, a 1000x500 image decoded at 0.5 has a 500x250 surface, yet width() must still
  // answer 1000.
  if (!surface_ || decodedScale_ < 1) return;  // a shrunk decode keeps the size the job found
  width_ = surface_->w;
  height_ = surface_->h;
}

// Needs a decode pool; both calls in decode() check for one first.
void Texture::startDecode(RenderContext& ctx) {
  job_ = std::make_shared<DecodeJob>();
  job_->path = path_;
  job_->source = source_;
  job_->scale = ctx.decodeScale();
  // The task holds the job and not the texture, so the texture may be destroyed while the worker
  // is decoding.
  ctx.decodePool()->post([job = job_] { job->run(); });
}

// False only while the worker is still busy. True means the job has ended, which includes a failed
// decode: then `surface_` is null and `failed_` is set.
bool Texture::collectDecode() {
  if (!job_->finished()) return false;
  surface_ = job_->take();
  opaque_ = job_->opaque;
  opaqueKnown_ = true;
  if (surface_ && job_->full.x > 0 && job_->full.y > 0) {
    width_ = job_->full.x;
    height_ = job_->full.y;
    // Compares real widths because only WebP follows the requested scale. Asked for 0.5, a 1000
    // pixel wide WebP comes back 500 wide and records 0.5; a PNG comes back 1000 wide and records
    // 1, so it is not decoded again for a larger window.
    decodedScale_ = surface_->w < job_->full.x ? job_->scale : 1.f;
  }
  job_.reset();
  if (!surface_) failed_ = true;
  return true;
}

// Moves the texture on by as much as can be done now. Uploaded means the GPU texture can be drawn,
// Decoded that `surface_` is filled and upload() must follow, Pending that a worker is busy.
// Without a pool the decode happens right here, in load().
Texture::Decode Texture::decode(RenderContext& ctx) {
  // Only a GPU texture made for this same context counts. The 0.01 below is slack against tiny
  // scale changes: pixels decoded at 0.5 still serve a scale of 0.505, but a scale of 0.75 starts
  // a new decode.
  if (gpu_ && ctx_ == &ctx) {
    // Decoded smaller than the screen now shows it (a window grew): decoded again in the
    // background while these pixels keep showing, then uploaded in their place.
    if (decodedScale_ >= ctx.decodeScale() - 0.01f || path_.empty() || !ctx.decodePool()) return Decode::Uploaded;
    if (!job_) {
      startDecode(ctx);
      return Decode::Uploaded;
    }
    if (!job_->finished()) return Decode::Uploaded;
  }
  // Reached with no GPU texture, with one from another context, or with its larger replacement
  // finished, so the old one can go.
  releaseGpu();
  if (!surface_ && !failed_ && !path_.empty() && ctx.decodePool()) {
    if (!job_) {
      startDecode(ctx);
      return Decode::Pending;
    }
    if (!collectDecode()) return Decode::Pending;
  }
  // Returns at once when the pixels were just collected or are still held from an earlier call.
  return load() ? Decode::Decoded : Decode::Failed;
}

// Requires `surface_` to be filled, as decode() promises with Decoded.
bool Texture::upload(RenderContext& ctx) {
  // The size has to be taken now, since the pixels may be freed at the end of this method.
  remember();
  gpu_ = SDL_CreateTextureFromSurface(ctx.sdl(), surface_);
  if (!gpu_) return false;
  static uint64_t uploads = 0;
  // A new number for each upload. drawTexture() mixes it into the digest, so an image uploaded
  // again at another size makes a stored backdrop outdated.
  gpuId_ = ++uploads;
  SDL_SetTextureBlendMode(gpu_, SDL_BLENDMODE_BLEND);
  // Mirrors the blend mode set on the GPU texture, so drawTexture() changes it only when it has
  // to.
  blended_ = true;
  if (!opaqueKnown_) opaque_ = fullyOpaque(surface_);
  opaqueKnown_ = true;
  ctx_ = &ctx;
  // The context keeps a list of its textures so that its destructor can detach those that outlive
  // it.
  ctx.track(this);
  // File-backed images can be decoded again; keep memory low by dropping the pixels.
  if (!path_.empty()) {
    SDL_FreeSurface(surface_);
    surface_ = nullptr;
  }
  return true;
}

// Null means there is nothing to draw now. `waitingImages_` counts only images that may still
// arrive; failed ones are not counted, so nobody waits for them.
SDL_Texture* RenderContext::prepare(Texture& tex) {
  switch (tex.decode(*this)) {
    case Texture::Decode::Uploaded: break;
    case Texture::Decode::Pending: ++waitingImages_; return nullptr;
    case Texture::Decode::Failed: return nullptr;
    case Texture::Decode::Decoded:
      // No renderer yet: nothing uploads, and the pixels wait for it.
      if (!renderer_) {
        ++waitingImages_;
        return nullptr;
      }
      if (!tex.upload(*this)) return nullptr;
      break;
  }
  return tex.uploaded(*this);
}

void RenderContext::enableBackgroundDecoding(int threads) { pool_ = std::make_unique<WorkerPool>(threads); }

// Starts the decode, or uploads a finished one, before the image is needed. The waiting count is
// put back because an image nobody is drawing yet does not make the frame incomplete. Without a
// pool it does nothing, as prepare() would decode on this thread.
void RenderContext::askAhead(Texture& tex) {
  if (!pool_) return;
  const int waiting = waitingImages_;
  prepare(tex);
  waitingImages_ = waiting;
}

void Texture::releaseDecoded() {
  if (path_.empty() || job_) return;  // made in memory, or a background decode is on its way
  // The known size stays, and the next draw decodes the file again.
  releaseGpu();
  if (surface_) SDL_FreeSurface(surface_);
  surface_ = nullptr;
}

// The caller owns the returned surface. File-backed pixels are gone after the upload, so they are
// decoded again on this thread, at the scale last used.
SDL_Surface* Texture::copyPixels() {
  if (surface_) return SDL_ConvertSurfaceFormat(surface_, SDL_PIXELFORMAT_RGBA32, 0);
  if (path_.empty()) return nullptr;
  bool opaque = false;
  SDL_Point full{};
  SDL_Surface* s = decodeImage(source_.get(), path_, decodedScale_, opaque, full);
  if (!s || s->format->format == SDL_PIXELFORMAT_RGBA32) return s;
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(s);
  return rgba;
}

DrawRecording::~DrawRecording() {
  for (SDL_Surface* s : images)
    if (s) SDL_FreeSurface(s);
}

// Each image becomes raw RGBA bytes without header or row padding; its size stands only in the
// "image" line of draws.txt. Image 3 at 64x32 gives image_3.rgba with 8192 bytes. The folder must
// exist, and the first failure stops the writing, leaving earlier files in place.
bool DrawRecording::write(const std::string& dir, std::string& why) const {
  for (size_t i = 0; i < images.size(); ++i) {
    SDL_Surface* s = images[i];
    if (!s) continue;
    const std::string path = dir + "/image_" + std::to_string(i) + ".rgba";
    FILE* f = std::fopen(path.c_str(), "wb");
    bool ok = f != nullptr;
    for (int y = 0; ok && y < s->h; ++y)
      ok = std::fwrite(static_cast<const uint8_t*>(s->pixels) + static_cast<size_t>(y) * s->pitch, 4,
                       static_cast<size_t>(s->w), f) == static_cast<size_t>(s->w);
    // Buffered data may reach the disk only on closing, so a full disk can first show up here.
    if (f && std::fclose(f) != 0) ok = false;
    if (!ok) {
      why = "cannot write " + path;
      return false;
    }
  }
  const std::string path = dir + "/draws.txt";
  FILE* f = std::fopen(path.c_str(), "wb");
  const bool ok = f && std::fwrite(commands.data(), 1, commands.size(), f) == commands.size();
  // The close comes first in the condition so that the file is closed even when the write failed.
  if ((f && std::fclose(f) != 0) || !ok) {
    why = "cannot write " + path;
    return false;
  }
  return true;
}

void RenderContext::note(const char* format, ...) {
  char line[512];
  va_list args;
  va_start(args, format);
  const int n = std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  // vsnprintf returns the length it wanted, not what fitted: for a 600 character line only the 511
  // in the buffer are appended. `recording_` must be set.
  if (n > 0) recording_->commands.append(line, static_cast<size_t>(std::min<int>(n, sizeof line - 1)));
  recording_->commands += '\n';
}

// The image's id in the recording, its pixels taken the first time it is drawn; -1 when they
// cannot be had.
int RenderContext::recordedImage(Texture& tex) {
  // `keys` and `images` grow together, and the shared index is the id. A texture is known by its
  // address.
  auto& keys = recording_->keys;
  const auto it = std::find(keys.begin(), keys.end(), static_cast<const void*>(&tex));
  if (it != keys.end()) return recording_->images[static_cast<size_t>(it - keys.begin())] ? static_cast<int>(it - keys.begin()) : -1;
  SDL_Surface* s = tex.copyPixels();
  keys.push_back(&tex);
  // A null is stored too: it keeps the ids in step and stops a failed image from being decoded
  // again at every draw.
  recording_->images.push_back(s);
  const int id = static_cast<int>(keys.size() - 1);
  if (!s) return -1;
  // Written before the caller's "copy" line, so an id is introduced before it is used.
  note("image %d %d %d %d", id, s->w, s->h, tex.opaque_ ? 1 : 0);
  return id;
}

void Texture::releaseGpu() {
  if (gpu_) {
    SDL_DestroyTexture(gpu_);
    gpu_ = nullptr;
  }
  if (ctx_) {
    ctx_->untrack(this);
    ctx_ = nullptr;
  }
}

RenderContext::RenderContext(SDL_Renderer* renderer, Log& log, std::shared_ptr<const AssetSource> assets)
    : renderer_(renderer), log_(log), assets_(std::move(assets)) {
  textures_.reserve(256);
  canvasScratch_.reserve(16);
  spriteScratch_.reserve(64);
  setBackdropSupported(true);
}

RenderContext::~RenderContext() {
  dropBackdrop();
  // Must run while the renderer still exists. The pointers are cleared directly, not through
  // releaseGpu(), which would call untrack() and edit the list. Textures that live on then no
  // longer refer to this context.
  auto list = textures_;
  for (Texture* t : list) {
    if (t->gpu_) SDL_DestroyTexture(t->gpu_);
    t->gpu_ = nullptr;
    t->ctx_ = nullptr;
  }
  textures_.clear();
  // Open fonts read from the bytes in `fontFiles_`, so they are closed here, before that member is
  // destroyed.
  for (auto& [k, f] : fonts_) TTF_CloseFont(f);
}

void RenderContext::attachRenderer(SDL_Renderer* renderer) {
  renderer_ = renderer;
  // The earlier answer was for the previous renderer, or for none, so support is worked out again
  // from what was last asked for.
  setBackdropSupported(backdropWanted_);
}

void RenderContext::untrack(Texture* t) { textures_.erase(std::remove(textures_.begin(), textures_.end(), t), textures_.end()); }

TTF_Font* RenderContext::font(int pointSize, bool bold) {
  pointSize = std::clamp(pointSize, 4, 400);
  // Size and weight in one number: 24 points gives 48 for regular and 49 for bold, so no two fonts
  // share a key.
  const int key = pointSize * 2 + (bold ? 1 : 0);
  auto it = fonts_.find(key);
  if (it != fonts_.end()) return it->second;
  if (!assets_) {
    try {
      assets_ = openAssets(defaultAssetsLocation());
    } catch (const MissingAsset& e) {
      log_.error(e.what());
      assets_ = folderAssets(defaultAssetsLocation());  // names the missing fonts below
    }
  }
  TTF_Font* f = nullptr;
  // The regular face stands in when the bold one cannot be opened.
  for (const char* name : {bold ? kBoldFont : kFont, kFont}) {
    auto file = fontFiles_.find(name);
    if (file == fontFiles_.end()) {
      // Read and decompressed once; a file that fails is logged once and stays empty.
      std::string why;
      auto bytes = assets_->readCompressed(name, &why);
      if (!bytes) log_.error("Cannot open the font " + assets_->describe(name) + ": " + why);
      file = fontFiles_.emplace(name, bytes ? std::move(*bytes) : std::string()).first;
    }
    if (file->second.empty()) continue;
    // The stream points into the stored bytes without copying them, so they must stay unchanged
    // while any size made from them is open.
    SDL_RWops* rw = SDL_RWFromConstMem(file->second.data(), static_cast<int>(file->second.size()));
    if (rw && (f = TTF_OpenFontRW(rw, 1, pointSize))) break;
    log_.error("Cannot open the font " + assets_->describe(name) + " at " + std::to_string(pointSize) + " points: " + TTF_GetError());
  }
  // A null result is kept as well, so a size that cannot be opened is tried and logged only the
  // first time.
  fonts_[key] = f;
  return f;
}

void RenderContext::mix(float f) {
  uint32_t bits = 0;
  // The exact bits are mixed, without rounding: the smallest movement changes the digest, and 0
  // and -0 count as different.
  std::memcpy(&bits, &f, sizeof bits);
  mix(static_cast<uint64_t>(bits));
}

void RenderContext::mix(const Rect& r) {
  mix(r.x);
  mix(r.y);
  mix(r.w);
  mix(r.h);
}

void RenderContext::setClip(const SDL_Rect* clip) {
  // A marker for the kind of call, so that equal numbers given to different calls do not mix
  // alike. Removing the clip mixes the marker alone. The casts to uint32_t keep a negative y from
  // spilling into the half that holds x.
  mix(uint64_t{0xC11F});
  if (clip) mix(static_cast<uint64_t>(static_cast<uint32_t>(clip->x)) << 32 | static_cast<uint32_t>(clip->y)),
      mix(static_cast<uint64_t>(static_cast<uint32_t>(clip->w)) << 32 | static_cast<uint32_t>(clip->h));
  if (dry_) return;
  SDL_RenderSetClipRect(renderer_, clip);
  if (recording_) {
    if (clip) note("clip %d %d %d %d", clip->x, clip->y, clip->w, clip->h);
    else note("clip none");
  }
}

void RenderContext::setBackdropSupported(bool on) {
  backdropWanted_ = on;
  SDL_RendererInfo info;
  // A renderer that cannot be queried, including none at all, counts as software. Software
  // renderers get a backdrop only after setScreenFormat() has named a format.
  const bool software = SDL_GetRendererInfo(renderer_, &info) != 0 || (info.flags & SDL_RENDERER_SOFTWARE) != 0;
  targetsSupported_ = on && SDL_RenderTargetSupported(renderer_) && (!software || screenFormat_ != 0);
  if (!targetsSupported_) dropBackdrop();
}

void RenderContext::setScreenFormat(uint32_t sdlPixelFormat) {
  screenFormat_ = sdlPixelFormat;
  // The existing texture was created in the old format; beginBackdrop() makes a new one.
  dropBackdrop();
  setBackdropSupported(backdropWanted_);
}

uint64_t RenderContext::outputKey() const {
  int w = 0, h = 0, lw = 0, lh = 0;
  SDL_GetRendererOutputSize(renderer_, &w, &h);
  SDL_RenderGetLogicalSize(renderer_, &lw, &lh);
  // Four sizes of 16 bits each: a 1920x1080 output without a logical size gives
  // 0x0780043800000000, so a change in any of them changes the key.
  return (static_cast<uint64_t>(static_cast<uint16_t>(w)) << 48) | (static_cast<uint64_t>(static_cast<uint16_t>(h)) << 32) |
         (static_cast<uint64_t>(static_cast<uint16_t>(lw)) << 16) | static_cast<uint16_t>(lh);
}

// A hit is also counted as a reuse, so ask once per frame.
bool RenderContext::backdropHolds(uint64_t digest) {
  int w = 0, h = 0;
  SDL_GetRendererOutputSize(renderer_, &w, &h);
  const bool holds = backdropValid_ && backdrop_ && backdropKey_ == digest && backdropW_ == w && backdropH_ == h;
  if (holds) ++backdropReuses_;
  return holds;
}

// True means that drawing now goes into the backdrop until endBackdrop(). On false the caller
// draws without it and must not call endBackdrop(), which would mark the backdrop as valid.
bool RenderContext::beginBackdrop() {
  if (!targetsSupported_ || dry_) return false;
  int w = 0, h = 0;
  if (SDL_GetRendererOutputSize(renderer_, &w, &h) != 0 || w <= 0 || h <= 0) return false;
  if (backdrop_ && (backdropW_ != w || backdropH_ != h)) dropBackdrop();
  if (!backdrop_) {
    SDL_RendererInfo info;
    // The screen's format if known, otherwise the first one the renderer lists, otherwise
    // ARGB8888.
    const Uint32 format = screenFormat_ != 0 ? screenFormat_
                          : SDL_GetRendererInfo(renderer_, &info) == 0 && info.num_texture_formats > 0
                              ? info.texture_formats[0]
                              : static_cast<Uint32>(SDL_PIXELFORMAT_ARGB8888);
    backdrop_ = SDL_CreateTexture(renderer_, format, SDL_TEXTUREACCESS_TARGET, w, h);
    if (!backdrop_) {
      log_.error(std::string("No backdrop texture, drawing without: ") + SDL_GetError());
      // Switched off so that the failure is not repeated and logged every frame; the next
      // setBackdropSupported() tries again.
      targetsSupported_ = false;
      return false;
    }
    // Copied pixel for pixel, unblended: the screen gets exactly the colours drawn into it.
    SDL_SetTextureBlendMode(backdrop_, SDL_BLENDMODE_NONE);
    SDL_SetTextureScaleMode(backdrop_, SDL_ScaleModeNearest);
    backdropW_ = w;
    backdropH_ = h;
  }
  // Read while the screen is still the target, because SDL starts a texture target without a
  // logical size.
  SDL_RenderGetLogicalSize(renderer_, &logicalW_, &logicalH_);
  // Not valid while it is being redrawn; only endBackdrop() makes it so again.
  backdropValid_ = false;
  if (SDL_SetRenderTarget(renderer_, backdrop_) != 0) {
    log_.error(std::string("Cannot draw into the backdrop, drawing without: ") + SDL_GetError());
    dropBackdrop();
    targetsSupported_ = false;
    return false;
  }
  // The target is the output's size: the same logical size maps it as it maps the screen.
  if (logicalW_ > 0 && logicalH_ > 0) SDL_RenderSetLogicalSize(renderer_, logicalW_, logicalH_);
  return true;
}

void RenderContext::endBackdrop(uint64_t digest) {
  SDL_SetRenderTarget(renderer_, nullptr);
  backdropKey_ = digest;
  backdropValid_ = true;
  ++backdropRedraws_;
}

void RenderContext::drawBackdrop() {
  if (!backdrop_ || dry_) return;
  int lw = 0, lh = 0;
  SDL_RenderGetLogicalSize(renderer_, &lw, &lh);
  // Pixel for pixel over the whole output, letterbox bars included.
  if (lw > 0 && lh > 0) SDL_RenderSetLogicalSize(renderer_, 0, 0);
  SDL_RenderSetClipRect(renderer_, nullptr);
  SDL_RenderCopy(renderer_, backdrop_, nullptr, nullptr);
  if (recording_) note("backdrop");
  if (lw > 0 && lh > 0) SDL_RenderSetLogicalSize(renderer_, lw, lh);
  ++drawCalls_;
}

void RenderContext::dropBackdrop() {
  if (backdrop_) SDL_DestroyTexture(backdrop_);
  backdrop_ = nullptr;
  backdropValid_ = false;
  backdropW_ = backdropH_ = 0;
}

void RenderContext::clear(Color c) {
  mix(uint64_t{0xC1EA});
  mix(c);
  // A dry pass stops here: the digest has moved on exactly as in a real pass, but nothing reaches
  // the renderer.
  if (dry_) return;
  SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
  SDL_RenderClear(renderer_);
  ++drawCalls_;
  if (recording_) note("clear %d %d %d %d", c.r, c.g, c.b, c.a);
}

void RenderContext::drawTexture(Texture& tex, const Rect& dst, float angleDeg, bool flipX, bool flipY, Color tint,
                                const Rect* srcFrac) {
  // Done in a dry pass too, because the digest needs the upload's number. An image that is not
  // ready adds nothing, so the digest changes once it arrives.
  SDL_Texture* t = prepare(tex);
  if (!t) return;
  mix(tex.gpuId_);
  mix(dst);
  mix(angleDeg);
  mix(static_cast<uint64_t>(flipX) | static_cast<uint64_t>(flipY) << 1);
  mix(tint);
  if (srcFrac) mix(*srcFrac);
  if (dry_) return;
  SDL_SetTextureColorMod(t, tint.r, tint.g, tint.b);
  SDL_SetTextureAlphaMod(t, tint.a);
  SDL_FRect d{dst.x, dst.y, dst.w, dst.h};
  int flip = (flipX ? SDL_FLIP_HORIZONTAL : 0) | (flipY ? SDL_FLIP_VERTICAL : 0);
  SDL_Rect src;
  SDL_Rect* srcp = nullptr;
  if (srcFrac) {
    int w = 0, h = 0;
    SDL_QueryTexture(t, nullptr, nullptr, &w, &h);
    // Fractions are applied to the uploaded texture's size, so they hold at any decode scale: x
    // 0.25 and w 0.5 of a 500 pixel wide texture give 125 and 250. A very thin part still gets one
    // pixel.
    src = {static_cast<int>(srcFrac->x * w), static_cast<int>(srcFrac->y * h), std::max(1, static_cast<int>(srcFrac->w * w)),
           std::max(1, static_cast<int>(srcFrac->h * h))};
    srcp = &src;
  }
  // Opaque pixels under an opaque tint need no blending: the renderer skips reading the target.
  const bool blend = !tex.opaque_ || tint.a != 255;
  if (blend != tex.blended_) {
    SDL_SetTextureBlendMode(t, blend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
    tex.blended_ = blend;
  }
  // The plain copy serves the usual case; the other call turns the image around the middle of `d`,
  // which is what the null centre means.
  if (angleDeg == 0 && flip == 0) SDL_RenderCopyF(renderer_, t, srcp, &d);
  else SDL_RenderCopyExF(renderer_, t, srcp, &d, angleDeg, nullptr, static_cast<SDL_RendererFlip>(flip));
  ++drawCalls_;
  if (recording_) {
    const int id = recordedImage(tex);
    const Rect f = srcFrac ? *srcFrac : Rect{0, 0, 1, 1};
    if (id >= 0)
      note("copy %d %g %g %g %g %g %d %d %d %d %d %d %g %g %g %g", id, dst.x, dst.y, dst.w, dst.h, angleDeg, flipX ? 1 : 0,
           flipY ? 1 : 0, tint.r, tint.g, tint.b, tint.a, f.x, f.y, f.w, f.h);
  }
}

void RenderContext::fillRects(const std::vector<Rect>& rects, Color c) {
  if (rects.empty()) return;
  mix(uint64_t{0x2EC5});
  mix(c);
  for (const Rect& r : rects) mix(r);
  if (dry_) return;
  // The cast below reads Rect as SDL_FRect. This checks size and alignment but not the order of
  // the members, which must stay x, y, w, h.
  static_assert(sizeof(Rect) == sizeof(SDL_FRect) && alignof(Rect) == alignof(SDL_FRect));
  SDL_SetRenderDrawBlendMode(renderer_, fillBlend(c));
  SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
  SDL_RenderFillRectsF(renderer_, reinterpret_cast<const SDL_FRect*>(rects.data()), static_cast<int>(rects.size()));
  ++drawCalls_;
  if (recording_)
    for (const Rect& r : rects) note("rect %g %g %g %g %d %d %d %d", r.x, r.y, r.w, r.h, c.r, c.g, c.b, c.a);
}

void RenderContext::fillRect(const Rect& r, Color c) {
  mix(uint64_t{0xF111});
  mix(r);
  mix(c);
  if (dry_) return;
  SDL_SetRenderDrawBlendMode(renderer_, fillBlend(c));
  SDL_SetRenderDrawColor(renderer_, c.r, c.g, c.b, c.a);
  SDL_FRect f{r.x, r.y, r.w, r.h};
  SDL_RenderFillRectF(renderer_, &f);
  ++drawCalls_;
  if (recording_) note("rect %g %g %g %g %d %d %d %d", r.x, r.y, r.w, r.h, c.r, c.g, c.b, c.a);
}

void RenderContext::fillRoundedRect(const Rect& r, float radius, Color c, float fill) {
  mix(uint64_t{0x20BD});
  mix(r);
  mix(radius);
  mix(c);
  mix(fill);
  if (dry_) return;
  fill = std::clamp(fill, 0.f, 1.f);
  if (fill <= 0 || r.w <= 0 || r.h <= 0) return;
  // At most half the shorter side, so corners cannot overlap: a 100x40 box with radius 30 gets 20
  // and rounded ends.
  radius = std::clamp(radius, 0.f, std::min(r.w, r.h) / 2);
  // The outline (each corner an arc of a few segments, finer for larger corners) cut at the
  // filled share, as triangles from its first point: a convex shape, so the triangles cover it
  // once with no overdraw and alpha stays even. One geometry call of a few dozen triangles costs
  // a rasterizer far less than a rectangle per pixel row of the corners.
  constexpr int kMaxCorner = 16;
  // Radius 5 gives 2 segments per corner, 20 gives 7, and 60 would give 20 but is held at 16, the
  // number the arrays are sized for.
  const int steps = radius <= 0 ? 0 : std::clamp(static_cast<int>(std::ceil(radius / 3)), 2, kMaxCorner);
  std::array<SDL_FPoint, 4 * (kMaxCorner + 1)> outline;
  int n = 0;
  // Corner centres clockwise on screen from the top right. The angles below follow the same order,
  // so corner 0 runs from straight up to the right.
  const float cx[4] = {r.x + r.w - radius, r.x + r.w - radius, r.x + radius, r.x + radius};
  const float cy[4] = {r.y + radius, r.y + r.h - radius, r.y + r.h - radius, r.y + radius};
  constexpr float kHalfPi = 1.57079632679f;
  for (int k = 0; k < 4; ++k) {
    if (steps == 0) {
      outline[n++] = {k < 2 ? r.x + r.w : r.x, k == 0 || k == 3 ? r.y : r.y + r.h};
      continue;
    }
    for (int i = 0; i <= steps; ++i) {
      const float a = kHalfPi * (static_cast<float>(k) - 1 + static_cast<float>(i) / static_cast<float>(steps));
      outline[n++] = {cx[k] + radius * std::cos(a), cy[k] + radius * std::sin(a)};
    }
  }
  // Cut at the right edge of the filled share: keep what lies left of it, with the points where
  // the outline crosses it.
  const float right = r.x + r.w * fill;
  // A vertical line crosses a convex outline at most twice, hence room for two extra points.
  std::array<SDL_Vertex, 4 * (kMaxCorner + 1) + 2> v;
  int m = 0;
  const SDL_Color sc{c.r, c.g, c.b, c.a};
  for (int i = 0; i < n; ++i) {
    const SDL_FPoint a = outline[static_cast<size_t>(i)], b = outline[static_cast<size_t>((i + 1) % n)];
    const bool aIn = a.x <= right, bIn = b.x <= right;
    if (aIn) v[static_cast<size_t>(m++)] = {a, sc, {0, 0}};
    if (aIn != bIn) {
      // The two ends lie on different sides of the cut, so b.x - a.x cannot be 0. With a.x 40, b.x
      // 60 and the cut at 50, t is 0.5.
      const float t = (right - a.x) / (b.x - a.x);
      v[static_cast<size_t>(m++)] = {{right, a.y + (b.y - a.y) * t}, sc, {0, 0}};
    }
  }
  if (m < 3) return;
  // At most 68 outline points plus 2 crossings make 70, and a fan over 70 points has 68 triangles:
  // exactly the 204 indices reserved.
  std::array<int, 3 * (4 * (kMaxCorner + 1))> idx;
  int k = 0;
  for (int i = 1; i + 1 < m; ++i) {
    idx[static_cast<size_t>(k++)] = 0;
    idx[static_cast<size_t>(k++)] = i;
    idx[static_cast<size_t>(k++)] = i + 1;
  }
  SDL_SetRenderDrawBlendMode(renderer_, fillBlend(c));
  SDL_RenderGeometry(renderer_, nullptr, v.data(), m, idx.data(), k);
  ++drawCalls_;
  if (recording_) note("rounded %g %g %g %g %g %d %d %d %d %g", r.x, r.y, r.w, r.h, radius, c.r, c.g, c.b, c.a, fill);
}

void RenderContext::fillCircle(Vec2 c, float radius, Color col) {
  // A square whose corner radius is half its side, so it is mixed and recorded as a rounded
  // rectangle.
  fillRoundedRect({c.x - radius, c.y - radius, radius * 2, radius * 2}, radius, col, 1);
}

void RenderContext::fillRing(Vec2 c, float outer, float inner, Color col, float fill) {
  // Clamped before mixing, unlike in fillRoundedRect(): a fill of 1.5 and one of 1 give the same
  // digest, and an empty ring adds nothing to it.
  fill = std::clamp(fill, 0.f, 1.f);
  inner = std::clamp(inner, 0.f, outer);
  if (fill <= 0 || outer <= 0) return;
  mix(uint64_t{0x2146});
  mix(c.x);
  mix(c.y);
  mix(outer);
  mix(inner);
  mix(col);
  mix(fill);
  if (dry_) return;
  // One quad per segment as triangle geometry; the arrays live on the stack.
  constexpr int kMaxSegments = 72;
  // Segments span about 5 degrees: a full ring takes 72 and a quarter 18. A tiny share still gets
  // 2.
  const int segments = std::max(2, static_cast<int>(std::ceil(kMaxSegments * fill)));
  std::array<SDL_Vertex, 2 * (kMaxSegments + 1)> v;
  std::array<int, 6 * kMaxSegments> idx;
  const SDL_Color sc{col.r, col.g, col.b, col.a};
  constexpr float kTwoPi = 6.28318530718f;
  for (int i = 0; i <= segments; ++i) {
    const float a = kTwoPi * fill * static_cast<float>(i) / static_cast<float>(segments);
    // Angle 0 points straight up and the ring fills clockwise: a quarter of the way round, dx is 1
    // and dy is 0.
    const float dx = std::sin(a), dy = -std::cos(a);
    // Outer points have even indices, inner ones odd. A full ring repeats its first pair at the
    // end, hence one pair more than there are segments.
    v[2 * i] = {{c.x + dx * outer, c.y + dy * outer}, sc, {0, 0}};
    v[2 * i + 1] = {{c.x + dx * inner, c.y + dy * inner}, sc, {0, 0}};
  }
  for (int i = 0; i < segments; ++i) {
    const int o = 2 * i;
    // Two triangles sharing the edge from o + 1 to o + 2. They do not overlap, so a translucent
    // ring keeps an even tone.
    const int q[6] = {o, o + 1, o + 2, o + 1, o + 3, o + 2};
    std::copy(q, q + 6, idx.begin() + 6 * i);
  }
  SDL_SetRenderDrawBlendMode(renderer_, fillBlend(col));
  SDL_RenderGeometry(renderer_, nullptr, v.data(), 2 * (segments + 1), idx.data(), 6 * segments);
  ++drawCalls_;
  if (recording_) note("ring %g %g %g %g %d %d %d %d %g", c.x, c.y, outer, inner, col.r, col.g, col.b, col.a, fill);
}

void FrameAnimator::start() {
  // A target that is already set is kept. If none is found, update() does nothing.
  if (!target) target = getComponent<SpriteRenderer>();
}

void FrameAnimator::update() {
  if (frames.empty() || !target || framesPerSecond <= 0) return;
  clock_ += app().time().deltaTime;
  // At 12 frames per second with 5 frames, 0.5 seconds gives step 6 and so frame 1: the animation
  // loops.
  const int frame = static_cast<int>(clock_ * framesPerSecond) % static_cast<int>(frames.size());
  // The sprite is assigned only when the frame changes, so one set from elsewhere stays until the
  // next step.
  if (frame != current_) {
    current_ = frame;
    target->sprite = frames[frame];
  }
}

}  // namespace engine
