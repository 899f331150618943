#pragma once
// Images, text and drawing over SDL's 2D renderer; sprite renderers and frame animation.
#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "engine/Object.h"

struct SDL_FRect;
struct SDL_Rect;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;
typedef struct _TTF_Font TTF_Font;

namespace engine {

class RenderContext;
class Log;
class AssetSource;
class Canvas;
class SpriteRenderer;
class WorkerPool;
struct DecodeJob;

// What one frame draws, command by command, with the pixels of every image it copies: the frame
// benchmark's reference program (bench/ref_menu.c) reads it and draws the same with plain SDL
// calls. Commands are text lines (see write()); image ids index `images`.
struct DrawRecording {
  std::string commands;
  std::vector<const void*> keys;   // the textures recorded, by address
  std::vector<SDL_Surface*> images;  // their pixels, RGBA32
  DrawRecording() = default;
  DrawRecording(const DrawRecording&) = delete;
  DrawRecording& operator=(const DrawRecording&) = delete;
  ~DrawRecording();
  // DIR/draws.txt and DIR/image_N.rgba (width x height RGBA bytes); false with `why` on failure.
  bool write(const std::string& dir, std::string& why) const;
};

// An image: decoded lazily from a file or an asset (PNG or SVG), or made from bytes or pixels.
class Texture {
 public:
  static std::shared_ptr<Texture> fromFile(std::string path);
  static std::shared_ptr<Texture> fromAsset(std::shared_ptr<const AssetSource> source, std::string relative);
  // Decodes PNG/JPEG/SVG bytes now; nullptr when they do not decode.
  static std::shared_ptr<Texture> fromBytes(const void* data, size_t size, std::string name = {});
  static std::shared_ptr<Texture> fromRgba(int w, int h, const uint8_t* rgba, std::string name = {});
  static std::shared_ptr<Texture> fromSurface(SDL_Surface* surface, std::string name = {});  // takes ownership
  ~Texture();
  Texture(const Texture&) = delete;
  Texture& operator=(const Texture&) = delete;

  const std::string& name() const { return name_; }
  int width();
  int height();
  // The size once known (decoded at least once), else 0; never decodes.
  int knownWidth() const { return std::max(width_, 0); }
  int knownHeight() const { return std::max(height_, 0); }
  bool load();  // decodes a file-backed texture now; false when it cannot

  // Drawing takes three steps, in this order (RenderContext::prepare runs them):
  //   decode(ctx)    the pixels: decoded now, or on the context's decode pool, whose result a
  //                  later call collects; a window grown past the scale they were decoded at
  //                  decodes them again there, the uploaded ones showing meanwhile
  //   upload(ctx)    the decoded pixels into a texture of the context's renderer (a file-backed
  //                  image then drops its pixels: they decode again when needed)
  //   uploaded(ctx)  that texture, to draw; it never decodes nor uploads
  enum class Decode {
    Uploaded,  // a texture on this context is current: nothing to do
    Decoded,   // pixels on hand: upload them
    Pending,   // decoding in the background
    Failed,    // the image does not decode
  };
  Decode decode(RenderContext& ctx);
  bool upload(RenderContext& ctx);  // after decode() answered Decoded, with a renderer
  SDL_Texture* uploaded(const RenderContext& ctx) const { return ctx_ == &ctx ? gpu_ : nullptr; }
  void releaseGpu();
  // Drops the pixels of an image that can be decoded again from its file; keeps its size.
  void releaseDecoded();
  bool decoded() const { return surface_ != nullptr || gpu_ != nullptr; }
  // A copy of the pixels as uploaded (RGBA32, decoded again when they were dropped); the
  // caller frees it. nullptr when the image does not decode.
  SDL_Surface* copyPixels();

 private:
  Texture() = default;
  friend class RenderContext;
  std::string name_;
  std::string path_;                              // file or asset name; empty when made in memory
  std::shared_ptr<const AssetSource> source_;     // where path_ is read from; none: a file
  SDL_Surface* surface_ = nullptr;
  SDL_Texture* gpu_ = nullptr;
  RenderContext* ctx_ = nullptr;
  bool failed_ = false;
  bool opaque_ = false;   // every pixel opaque: drawn without blending
  bool opaqueKnown_ = false;
  bool blended_ = true;   // the blend mode set on gpu_
  std::shared_ptr<DecodeJob> job_;
  uint64_t gpuId_ = 0;  // new for every upload: the pixels of one id never change
  void startDecode(RenderContext& ctx);  // on the context's pool, at its decode scale
  bool collectDecode();                  // takes a finished background decode; false while it runs
  int width_ = -1, height_ = -1;  // known once decoded, kept after the pixels are dropped
  float decodedScale_ = 1;  // of its own size, the pixels uploaded were decoded at
  void remember();
};

using TexturePtr = std::shared_ptr<Texture>;

class RenderContext {
 public:
  // Fonts are read from the assets ("fonts/PounceoSans.ttf.br", "fonts/PounceoSans-Bold.ttf.br",
  // brotli-compressed); without a source, from the default assets location.
  RenderContext(SDL_Renderer* renderer, Log& log, std::shared_ptr<const AssetSource> assets = nullptr);
  ~RenderContext();
  SDL_Renderer* sdl() const { return renderer_; }
  // A context made before its renderer only asks for decodes: its draws, uploads and queries do
  // nothing until the renderer is attached.
  void attachRenderer(SDL_Renderer* renderer);
  Log& log() { return log_; }
  TTF_Font* font(int pointSize, bool bold = false);

  void clear(Color c);
  void drawTexture(Texture& tex, const Rect& dst, float angleDeg = 0, bool flipX = false, bool flipY = false,
                   Color tint = {}, const Rect* srcFrac = nullptr);
  void fillRect(const Rect& r, Color c);
  // Many flat rectangles of one colour in one draw call.
  void fillRects(const std::vector<Rect>& rects, Color c);
  // Rounded rectangle; fill in [0,1] shows that fraction from the left.
  void fillRoundedRect(const Rect& r, float radius, Color c, float fill = 1.f);
  void fillCircle(Vec2 center, float radius, Color c);
  // A ring between two radii; fill in [0,1] shows that share of it clockwise from the top.
  void fillRing(Vec2 center, float outerRadius, float innerRadius, Color c, float fill = 1.f);

  // Windows decode in the background; screenshots decode at once (complete frames).
  void enableBackgroundDecoding(int threads);
  WorkerPool* decodePool() const { return pool_.get(); }
  // The share of their own size images decode at in the background: the screen's pixels over
  // the 1920x1080 canvas, at most 1, so an image drawn at its size on a smaller screen is not
  // shrunk again by every frame's drawing. A larger scale than before decodes the images
  // already shown smaller again, in the background. WebP only; their width() and height() stay
  // their own size.
  void setDecodeScale(float scale) { decodeScale_ = std::clamp(scale, 0.05f, 1.f); }
  float decodeScale() const { return decodeScale_; }

  // Draw calls issued since the last reset (clears, copies, fills): the cost a frame hands the GPU.
  long long drawCalls() const { return drawCalls_; }
  void resetDrawCalls() { drawCalls_ = 0; }
  // The image ready to draw: decoded, then uploaded (Texture's steps); nullptr while it is still
  // on its way, which counts it in waitingImages(), or when it does not decode.
  SDL_Texture* prepare(Texture& tex);
  // Images asked for but still decoding since the last reset: a frame with none is complete.
  int waitingImages() const { return waitingImages_; }
  void resetWaitingImages() { waitingImages_ = 0; }
  // Starts decoding (or uploads, once decoded) an image a later frame will show; it does not
  // count as waited for. Only with a decode pool: without one it would decode now.
  void askAhead(Texture& tex);
  // A dry pass walks a frame asking for its images (starting their decodes, uploading the
  // decoded ones) and draws nothing.
  void setDry(bool dry) { dry_ = dry; }
  bool dry() const { return dry_; }

  // Lists drawScene reuses every frame, so a drawn frame allocates nothing.
  std::vector<Canvas*>& canvasScratch() { return canvasScratch_; }
  std::vector<SpriteRenderer*>& spriteScratch() { return spriteScratch_; }

  void track(Texture* t) { textures_.push_back(t); }
  void untrack(Texture* t);

  // Clips the drawing that follows (nullptr: none).
  void setClip(const SDL_Rect* clip);
  // A digest of the drawing since the last reset: the commands (textures, places, colours,
  // blending, clips) mixed in order, also in a dry pass. Two passes with the same digest draw
  // the same pixels.
  uint64_t digest() const { return digest_; }
  void resetDigest() { digest_ = kDigestSeed; }

  // The backdrop: what lies under a modal layer, kept in a texture of the output's size and
  // drawn again as it is while its digest stays the same. Unavailable without render targets.
  bool backdropSupported() const { return targetsSupported_; }
  // Off: drawn as without render targets (tests); on: as the renderer allows.
  void setBackdropSupported(bool on);
  // A software renderer blends by the pixel format of what it draws into, so a backdrop there
  // must have the screen's format; without it being told, a software renderer keeps none.
  void setScreenFormat(uint32_t sdlPixelFormat);
  // True when the kept backdrop holds what `digest` draws at the current output size.
  bool backdropHolds(uint64_t digest);
  // Directs the drawing into the backdrop texture (made or resized as needed), with the same
  // coordinate mapping as the screen; false when it cannot, and the drawing goes to the screen.
  bool beginBackdrop();
  // Back to the screen; the backdrop now holds what `digest` draws.
  void endBackdrop(uint64_t digest);
  // Covers the whole output with the kept backdrop, unblended.
  void drawBackdrop();
  void dropBackdrop();
  // The digest of the last backdrop asked for, kept by drawScene between frames.
  uint64_t lastBackdropDigest = 0;
  // The digest of the frame last drawn to the screen, with the output's size; 0 when none is
  // known to show (nothing drawn yet, or the window's pixels may have been lost since).
  uint64_t shownFrameDigest = 0;
  long long backdropReuses() const { return backdropReuses_; }
  long long backdropRedraws() const { return backdropRedraws_; }
  // The output's size in pixels and logical size, mixed into a digest.
  uint64_t outputKey() const;

  // Drawing that follows (not dry passes) is also written into `recording`; nullptr stops.
  void record(DrawRecording* recording) { recording_ = recording; }

 private:
  DrawRecording* recording_ = nullptr;
  void note(const char* format, ...);
  int recordedImage(Texture& tex);
  SDL_Renderer* renderer_;
  Log& log_;
  std::shared_ptr<const AssetSource> assets_;
  std::unordered_map<int, TTF_Font*> fonts_;
  std::unordered_map<std::string, std::string> fontFiles_;  // decompressed, by name; read by fonts_
  std::vector<Texture*> textures_;
  std::unique_ptr<WorkerPool> pool_;
  float decodeScale_ = 1;
  long long drawCalls_ = 0;
  static constexpr uint64_t kDigestSeed = 14695981039346656037ull;
  uint64_t digest_ = kDigestSeed;
  void mix(uint64_t v) { digest_ = (digest_ ^ v) * 1099511628211ull + (digest_ >> 29); }
  void mix(float f);
  void mix(Color c) { mix(static_cast<uint64_t>(c.r) | c.g << 8 | c.b << 16 | static_cast<uint64_t>(c.a) << 24); }
  void mix(const Rect& r);
  bool targetsSupported_ = false, backdropWanted_ = true;
  uint32_t screenFormat_ = 0;
  SDL_Texture* backdrop_ = nullptr;
  int backdropW_ = 0, backdropH_ = 0;
  uint64_t backdropKey_ = 0;
  bool backdropValid_ = false;
  int logicalW_ = 0, logicalH_ = 0;  // the screen's logical size while drawing into the backdrop
  long long backdropReuses_ = 0, backdropRedraws_ = 0;
  int waitingImages_ = 0;
  bool dry_ = false;
  std::vector<Canvas*> canvasScratch_;
  std::vector<SpriteRenderer*> spriteScratch_;
};

// Draws a texture in the world, centred on its object, size in world units.
class SpriteRenderer : public Component {
  POUNCEO_COMPONENT(SpriteRenderer)
 public:
  TexturePtr sprite;
  Vec2 size{1, 1};
  Color color;
  int sortingOrder = 0;
  bool flipX = false;
  // Keep the image upright when the object turns past vertical (heroes running left).
  bool keepUpright = true;
};

// Cycles a sprite renderer through frames while enabled.
class FrameAnimator : public Component {
  POUNCEO_COMPONENT(FrameAnimator)
 public:
  std::vector<TexturePtr> frames;
  float framesPerSecond = 10;
  SpriteRenderer* target = nullptr;  // found on the same object when empty
  void start() override;
  void update() override;
  int currentFrame() const { return current_; }

 private:
  float clock_ = 0;
  int current_ = -1;
};

}  // namespace engine
