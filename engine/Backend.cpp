#include "engine/Backend.h"

#include <algorithm>

#include <SDL.h>

#include <time.h>

#include <chrono>
#include <cstdio>
#include <thread>

#include "engine/App.h"
#include "engine/Assets.h"
#include "engine/Audio.h"
#include "engine/Http.h"
#include "engine/Render.h"
#include "engine/SdlImage.h"
#include "engine/Ui.h"

namespace engine {

namespace {

class HeadlessBackend : public Backend {
 public:
  explicit HeadlessBackend(App& app) : app_(app) {}
  bool headless() const override { return true; }
  void poll(App&) override {}
  double clock() override { return static_cast<double>(frames_) / std::max(1, app_.targetFrameRate()); }
  void drawFrame(App&) override {}
  void pace(App& app) override {
    ++frames_;
    // Simulated frames run far faster than real ones; while a transfer is in flight, give
    // the network a moment each frame so scripted waits in frames cover real replies.
    if (app.http().activeCount() > 0) std::this_thread::sleep_for(std::chrono::microseconds(500));
  }

 private:
  App& app_;
  long long frames_ = 0;
};

// Events after which the window may no longer show the frame last presented: it was uncovered,
// resized, shown again or brought back to the foreground, or the renderer lost its pixels.
bool screenMayBeLost(const SDL_Event& e) {
  switch (e.type) {
    case SDL_RENDER_TARGETS_RESET:
    case SDL_RENDER_DEVICE_RESET:
    case SDL_APP_DIDENTERFOREGROUND: return true;
    case SDL_WINDOWEVENT:
      switch (e.window.event) {
        case SDL_WINDOWEVENT_SHOWN:
        case SDL_WINDOWEVENT_EXPOSED:
        case SDL_WINDOWEVENT_RESIZED:
        case SDL_WINDOWEVENT_SIZE_CHANGED:
        case SDL_WINDOWEVENT_MAXIMIZED:
        case SDL_WINDOWEVENT_RESTORED: return true;
        default: return false;
      }
    default: return false;
  }
}

// Escape on a keyboard, the system back key on a phone.
bool isBackKey(const SDL_Keysym& k) { return k.sym == SDLK_ESCAPE || k.scancode == SDL_SCANCODE_AC_BACK; }

class WindowBackend : public Backend {
 public:
  WindowBackend(App& app, int w, int h, const std::string& title) : app_(app) {
    if (SDL_InitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS) != 0)
      throw std::runtime_error(std::string("Cannot start the video system: ") + SDL_GetError());
    SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
    SDL_SetHint(SDL_HINT_TOUCH_MOUSE_EVENTS, "0");
    SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
    // The game is drawn for landscape (1920x1080); phones may turn it either way round.
    SDL_SetHint(SDL_HINT_ORIENTATIONS, "LandscapeLeft LandscapeRight");
    window_ = SDL_CreateWindow(title.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, w, h,
                               SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
    if (!window_) throw std::runtime_error(std::string("Cannot open a window: ") + SDL_GetError());
    // The renderer comes with the first frame: before it, a pass over the first screen starts
    // its image decodes, which then run on the decode workers while the renderer is made.
    ctx_ = std::make_unique<RenderContext>(nullptr, app.log(), app.assets().sourcePtr());
    ctx_->enableBackgroundDecoding(2);
    updateDecodeScale();
    start_ = SDL_GetPerformanceCounter();
    last_ = start_;
  }
  ~WindowBackend() override {
    ctx_.reset();
    if (renderer_) SDL_DestroyRenderer(renderer_);
    if (window_) SDL_DestroyWindow(window_);
    SDL_QuitSubSystem(SDL_INIT_VIDEO | SDL_INIT_EVENTS);
  }
  bool headless() const override { return false; }

  // Makes the renderer once; throws when there is none at all.
  void ensureRenderer() {
    if (renderer_) return;
    renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
    if (!renderer_) {
      app_.log().info(std::string("No hardware renderer (") + SDL_GetError() + "), drawing in software");
      renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
    }
    if (!renderer_) throw std::runtime_error(std::string("Cannot create a renderer: ") + SDL_GetError());
    SDL_RenderSetLogicalSize(renderer_, static_cast<int>(kReferenceWidth), static_cast<int>(kReferenceHeight));
    ctx_->attachRenderer(renderer_);
    updateDecodeScale();
  }

  // Images decode at the size the screen shows them: the output's pixels over the canvas (the
  // window's size until the renderer knows its output).
  void updateDecodeScale() {
    int w = 0, h = 0;
    if (renderer_) SDL_GetRendererOutputSize(renderer_, &w, &h);
    else SDL_GetWindowSize(window_, &w, &h);
    if (w > 0 && h > 0)
      ctx_->setDecodeScale(std::min(static_cast<float>(w) / kReferenceWidth, static_cast<float>(h) / kReferenceHeight));
  }

  // Counts from the end of the constructor, so the time spent opening the window does not use up
  // the start-up hold.
  double clock() override {
    return static_cast<double>(SDL_GetPerformanceCounter() - start_) / static_cast<double>(SDL_GetPerformanceFrequency());
  }

  Vec2 logical(float wx, float wy) {
    ensureRenderer();  // it maps window to canvas coordinates
    float lx = 0, ly = 0;
    SDL_RenderWindowToLogical(renderer_, static_cast<int>(wx), static_cast<int>(wy), &lx, &ly);
    return {lx, ly};
  }

  void poll(App& app) override {
    SDL_Event e;
    Input& in = app.input();
    while (SDL_PollEvent(&e)) {
      if (screenMayBeLost(e)) ctx_->shownFrameDigest = 0;  // the next frame is drawn whatever it holds
      if (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_SIZE_CHANGED) updateDecodeScale();
      if (app.handleAppEvent(e)) continue;
      switch (e.type) {
        case SDL_QUIT: app.quit(0); break;
        case SDL_RENDER_TARGETS_RESET:
        case SDL_RENDER_DEVICE_RESET: ctx_->dropBackdrop(); break;  // its pixels are gone
        case SDL_MOUSEBUTTONDOWN:
          if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT)
            in.fingerDown(0, {static_cast<float>(e.button.x), static_cast<float>(e.button.y)});
          break;
        case SDL_MOUSEBUTTONUP:
          if (e.button.which != SDL_TOUCH_MOUSEID && e.button.button == SDL_BUTTON_LEFT)
            in.fingerUp(0, {static_cast<float>(e.button.x), static_cast<float>(e.button.y)});
          break;
        case SDL_MOUSEMOTION:
          if (e.motion.which != SDL_TOUCH_MOUSEID) {
            const Vec2 p{static_cast<float>(e.motion.x), static_cast<float>(e.motion.y)};
            in.setPointer(p);
            if (e.motion.state & SDL_BUTTON_LMASK) in.fingerMove(0, p);
          }
          break;
        case SDL_MOUSEWHEEL: in.wheel(e.wheel.preciseY, in.pointer()); break;
        case SDL_FINGERDOWN:
        case SDL_FINGERMOTION:
        case SDL_FINGERUP: {
          int ww = 0, wh = 0;
          SDL_GetWindowSize(window_, &ww, &wh);
          const Vec2 p = logical(e.tfinger.x * ww, e.tfinger.y * wh);
          // Finger ids from the OS are large; offset them past the mouse's finger 0.
          const int id = 1 + static_cast<int>(e.tfinger.fingerId & 0xffff);
          if (e.type == SDL_FINGERDOWN) in.fingerDown(id, p);
          else if (e.type == SDL_FINGERUP) in.fingerUp(id, p);
          else in.fingerMove(id, p);
          break;
        }
        case SDL_TEXTINPUT: in.typeText(e.text.text); break;
        case SDL_KEYDOWN:
          if (e.key.keysym.sym == SDLK_BACKSPACE) in.pressBackspace();
          else if (e.key.keysym.sym == SDLK_RETURN) in.pressEnter();
          else if (isBackKey(e.key.keysym) && !e.key.repeat) in.backKeyDown();
          break;
        case SDL_KEYUP:
          if (isBackKey(e.key.keysym)) in.backKeyUp();
          break;
        default: break;
      }
    }
  }

  // Walks the frame without drawing it: images are asked for (and uploaded once decoded).
  // Returns how many are still on their way.
  int askForImages(App& a) {
    ctx_->resetWaitingImages();
    ctx_->setDry(true);
    drawScene(a, *ctx_);
    ctx_->setDry(false);
    return ctx_->waitingImages();
  }

  void drawFrame(App& a) override {
    if (!renderer_) {
      askForImages(a);
      ensureRenderer();
    }
    heldFrame_ = !wholeShown_ && clock() < holdUntil_ && askForImages(a) > 0;
    // Until a new screen is complete (the first, or a scene's), frames only ask for their
    // images: the decoders get the processor, and the screen first shows whole.
    if (heldFrame_) return;
    ctx_->resetWaitingImages();
    if (!recordInto_.empty()) {
      recordFrameNow(a);
    } else if (drawScene(a, *ctx_, !a.drawUnchangedFrames())) {
      // A frame that would draw what the screen already shows is neither drawn nor presented: a
      // still screen (a menu nobody touches) costs the processor and the battery almost nothing.
      SDL_RenderPresent(renderer_);
    } else {
      ++stillFrames_;
    }
    if (!wholeShown_ && ctx_->waitingImages() == 0) wholeShown_ = true;
    if (!completeFrameSeen_ && ctx_->waitingImages() == 0) {
      // Start-up is over once a frame shows every image it asks for; the wall clock lets a
      // benchmark measure from exec.
      completeFrameSeen_ = true;
      timespec ts{};
      clock_gettime(CLOCK_REALTIME, &ts);
      char line[128];
      std::snprintf(line, sizeof line, "First complete frame after %.0f ms (wall clock %.1f ms)", clock() * 1000,
                    static_cast<double>(ts.tv_sec) * 1000 + static_cast<double>(ts.tv_nsec) / 1e6);
      a.log().info(line);
    }
  }

  bool startupOver(App& a) override {
    // A failed decode counts as done, so the screen is whole once every decode has ended,
    // however slow the machine; the bound is only for a decoder that never returns.
    if (completeFrameSeen_) return true;
    if (clock() < kReleaseHold) return false;
    if (!gaveUpOnStartup_) {
      gaveUpOnStartup_ = true;
      char line[160];
      std::snprintf(line, sizeof line,
                    "Start-up gave up waiting for a complete frame after %.0f s (%d images still decoding); "
                    "sounds and the network start now",
                    kReleaseHold, ctx_->waitingImages());
      a.log().warning(line);
    }
    return true;
  }

  void pace(App& a) override {
#ifdef __EMSCRIPTEN__
    // The browser paces frames (its animation frames); sleeping would stall its page.
    (void)a;
    (void)lastPresent_;
#else
    if (heldFrame_) {
      // A frame that only asked for its images: a moment for the decoders, then the next.
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      return;
    }
    // Pace to the target frame rate when vsync does not.
    const int fps = std::max(1, a.targetFrameRate());
    const double frame = 1.0 / fps;
    const double now = clock();
    const double elapsed = now - lastPresent_;
    if (elapsed < frame) std::this_thread::sleep_for(std::chrono::duration<double>(frame - elapsed));
    lastPresent_ = clock();
#endif
  }

  void sceneChanged() override {
    // The previous frame stays on screen meanwhile; a scene whose art will not decode shows after
    // the bound anyway.
    holdUntil_ = std::max(holdUntil_, clock() + kSceneHold);
    wholeShown_ = false;
  }

  bool recordFrame(const std::string& dir) override {
    recordInto_ = dir;
    return true;
  }

  void recordFrameNow(App& a) {
    DrawRecording recording;
    ctx_->record(&recording);
    drawScene(a, *ctx_, false);
    ctx_->record(nullptr);
    SDL_RenderPresent(renderer_);
    std::string why;
    if (recording.write(recordInto_, why)) a.log().info("Frame recorded in " + recordInto_);
    else a.log().error("The frame was not recorded: " + why);
    recordInto_.clear();
  }

  long long drawCalls() const override { return ctx_->drawCalls(); }
  long long backdropReuses() const override { return ctx_->backdropReuses(); }
  long long stillFrames() const override { return stillFrames_; }

  void setScreenNeverSleeps(bool on) override {
    if (on) SDL_DisableScreenSaver();
    else SDL_EnableScreenSaver();
  }
#ifdef __EMSCRIPTEN__
  void idle() override {}  // in the background the browser runs no frame at all
#else
  void idle() override { SDL_WaitEventTimeout(nullptr, 100); }
#endif
  void startTextInput() override { SDL_StartTextInput(); }
  void stopTextInput() override { SDL_StopTextInput(); }

 private:
  App& app_;
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  std::unique_ptr<RenderContext> ctx_;
  Uint64 start_ = 0, last_ = 0;
  double lastPresent_ = 0;
  bool completeFrameSeen_ = false;
  bool gaveUpOnStartup_ = false;  // start-up ended on its time bound, without a complete frame
  bool heldFrame_ = false;        // this frame only asked for its images
  std::string recordInto_;  // the folder the next drawn frame is recorded in, when asked
  long long stillFrames_ = 0;  // frames not drawn, since they would have drawn what showed
  static constexpr double kStartupHold = 1.0;  // seconds at most without a shown frame
  static constexpr double kSceneHold = 0.3;    // seconds at most a new scene's first frame waits
  static constexpr double kReleaseHold = 15.0;  // seconds at most sounds and the network wait for it
  double holdUntil_ = kStartupHold;
  bool wholeShown_ = false;  // a frame with every image it asks for was shown since the last change
};

}  // namespace

// Throws std::runtime_error when the video system, the window or both kinds of renderer fail.
std::unique_ptr<Backend> makeWindowBackend(App& app, int width, int height, const std::string& title) {
  return std::make_unique<WindowBackend>(app, width, height, title);
}

std::unique_ptr<Backend> makeHeadlessBackend(App& app) { return std::make_unique<HeadlessBackend>(app); }

bool writeScreenshot(App& app, const std::string& path, int width) {
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, static_cast<int>(kReferenceWidth),
                                                        static_cast<int>(kReferenceHeight), 32, SDL_PIXELFORMAT_RGBA32);
  if (!surface) {
    app.log().error(std::string("Screenshot failed: ") + SDL_GetError());
    return false;
  }
  SDL_Renderer* r = SDL_CreateSoftwareRenderer(surface);
  if (!r) {
    app.log().error(std::string("Screenshot failed: ") + SDL_GetError());
    SDL_FreeSurface(surface);
    return false;
  }
  bool ok = false;
  {
    RenderContext ctx(r, app.log(), app.assets().sourcePtr());
    drawScene(app, ctx);
    SDL_RenderPresent(r);
    SDL_Surface* out = surface;
    if (width > 0 && width < surface->w) {
      const int height = std::max(1, surface->h * width / surface->w);
      out = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
      if (out && SDL_SoftStretchLinear(surface, nullptr, out, nullptr) != 0) {
        SDL_FreeSurface(out);
        out = nullptr;
      }
      if (!out) app.log().error(std::string("Screenshot could not be scaled: ") + SDL_GetError());
    }
    const SdlImageApi& img = sdlImage();  // automation's screenshots load SDL2_image here
    reportSdlImageFailure(app.log());
    ok = out && img.ok && img.savePng(out, path.c_str()) == 0;
    if (out && out != surface) SDL_FreeSurface(out);
    if (!ok)
      app.log().error("Screenshot " + path + " could not be written: " +
                      (img.ok ? IMG_GetError() : "SDL2_image is not available"));
  }
  SDL_DestroyRenderer(r);
  SDL_FreeSurface(surface);
  return ok;
}

}  // namespace engine
