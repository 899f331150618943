#pragma once
// Where frames come from: an SDL2 window, or a headless clock that advances 1/60 s a frame.
#include <memory>
#include <string>

namespace engine {

class App;
class RenderContext;

class Backend {
 public:
  virtual ~Backend() = default;
  virtual bool headless() const = 0;
  // Turns pending OS events into input and quit requests.
  virtual void poll(App& app) = 0;
  // Seconds since start: wall clock for a window, simulated for headless.
  virtual double clock() = 0;
  // Draws and presents the frame (window) or does nothing (headless).
  virtual void drawFrame(App& app) = 0;
  // True once start-up is over: the first screen showed whole, or the window gave up waiting
  // for it. Until then the App holds sound decodes and HTTP starts.
  virtual bool startupOver(App& /*app*/) { return true; }
  // Ends the frame at the loop's pace: a window waits out the rest of it at the target rate.
  virtual void pace(App& app) = 0;
  // Waits a little for events while the app is in the background.
  virtual void idle() {}
  // Draw calls issued since start (a window's; headless draws nothing).
  virtual long long drawCalls() const { return 0; }
  // Frames that copied the kept layers under a modal instead of drawing them.
  virtual long long backdropReuses() const { return 0; }
  // Frames left undrawn since they would have drawn what the screen already showed.
  virtual long long stillFrames() const { return 0; }
  virtual void setScreenNeverSleeps(bool) {}
  // A new scene was built: a window shows its first frame once its images are decoded.
  virtual void sceneChanged() {}
  // The next frame drawn is also written into DIR as a drawing recording (engine/Render.h),
  // drawn even if unchanged; false when this backend draws nothing (headless).
  virtual bool recordFrame(const std::string& /*dir*/) { return false; }
  virtual void startTextInput() {}
  virtual void stopTextInput() {}
};

std::unique_ptr<Backend> makeWindowBackend(App& app, int width, int height, const std::string& title);
std::unique_ptr<Backend> makeHeadlessBackend(App& app);

// Renders the current scene into a 1920x1080 software surface and writes a PNG.
// `width` > 0: scaled down to that width (same aspect), for smaller files.
bool writeScreenshot(App& app, const std::string& path, int width = 0);

}  // namespace engine
