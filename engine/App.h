#pragma once
// The App owns everything that lives as long as the process: backend, time, scenes,
// tasks, input, physics, HTTP, preferences, packages, assets, audio, log and the
// process-wide state. A new App is a new process.
//
// One frame (App::step), in order:
//   1. the frame driver (automation, the simulated cat), which may inject touches
//   2. time: deltaTime is the wall-clock step (1/60 s headless), capped at 1/3 s, times timeScale
//   3. input: OS events, this frame's touches, then the UI controls take theirs; then audio
//      takes finished sound decodes (sounds that waited for them start)
//   4. network: HTTP transfers and package fetches step (never blocking), then frame hooks
//      (services deliver their callbacks here)
//   5. start() of components added since the last frame, before their first update
//   6. fixed steps: per 0.02 s of scaled time (at most 8 a frame), fixedUpdate() then tasks
//      waiting for a fixed step; none while timeScale is 0
//   7. update(), then tasks waiting for the next frame, game-time seconds or an operation
//   8. lateUpdate() (layouts and controls settle here)
//   9. render (App::render): canvases behind the world, world sprites, the other canvases;
//      present. Under a modal layer (a full-screen flat fill) the layers below are kept in a
//      texture and copied while their drawing stays the same, and a window leaves a frame that
//      would draw just what it shows undrawn and unpresented (drawScene in engine/Ui.cpp). Until
//      a new screen's images have decoded (for a moment at most) a window only asks for them
//  10. start-up holds (App::releaseStartupHolds): a window holds sound decodes and HTTP starts
//      until its first screen has shown whole, so that screen has the processor; released once
//  11. pacing: a window waits out the rest of the frame at the target frame rate (headless, a
//      transfer in flight gets a moment)
//  12. tasks waiting for the end of the frame
//  13. deferred destroys (onDestroy), then a pending scene load
//
// A component's life: awake() and onEnable() when created (or when its object first becomes
// active), start() once before its first frame, then update/fixedUpdate/lateUpdate each frame
// while active and enabled; onDisable()/onEnable() as that changes (an object turning inactive
// also ends the tasks its components own); onDestroy() at the end of
// the frame it was destroyed in, when its scene unloads, or when the App ends. Quit hooks and
// onApplicationQuit() run once when the App quits, before anything is destroyed.
#include <any>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/Input.h"
#include "engine/Log.h"
#include "engine/Object.h"
#include "engine/Settings.h"
#include "engine/Task.h"

union SDL_Event;

namespace engine {

class Backend;
class HttpClient;
class PrefsStore;
class PackageCache;
class Assets;
class AudioSystem;
class RenderContext;
class Physics2D;
class Camera;
class UiSystem;
class Localization;

struct Time {
  float time = 0;               // scaled game time, seconds
  float deltaTime = 0;          // scaled time of this frame
  float unscaledTime = 0;
  float unscaledDeltaTime = 0;
  float timeScale = 1;
  float fixedDeltaTime = 0.02f;
  float fixedTime = 0;
  long long frameCount = 0;
  long long fixedStepCount = 0;
};

struct AppConfig {
  bool headless = true;
  std::string dataDir;     // preferences, cache, logs, events; empty: memory-only temp folder is not made
  std::string assetsDir;   // defaults to the source tree's assets/
  int windowWidth = 1280;
  int windowHeight = 720;
  bool logToStderr = true;
  bool captureLog = false;
  std::string appVersion = "0.1.0";
};

class App {
 public:
  explicit App(AppConfig config);
  ~App();
  App(const App&) = delete;
  App& operator=(const App&) = delete;

  const AppConfig& config() const { return config_; }
  Log& log() { return log_; }
  Time& time() { return time_; }
  Input& input() { return input_; }
  TaskScheduler& tasks() { return tasks_; }
  HttpClient& http() { return *http_; }
  PrefsStore& prefs() { return *prefs_; }
  PackageCache& packages() { return *packages_; }
  Assets& assets() { return *assets_; }
  AudioSystem& audio() { return *audio_; }
  Physics2D& physics() { return *physics_; }
  UiSystem& ui() { return *ui_; }
  Localization& i18n() { return *i18n_; }
  Settings& settings() { return settings_; }
  Backend& backend() { return *backend_; }
  bool headless() const { return config_.headless; }
  const std::string& dataDir() const { return config_.dataDir; }
  std::string dataPath(const std::string& name) const;

  // Process-wide state and services by type: one instance of T per App.
  template <class T>
  T& state() {
    auto it = state_.find(std::type_index(typeid(T)));
    if (it == state_.end()) {
      auto holder = std::make_shared<T>();
      T& ref = *holder;
      state_.emplace(std::type_index(typeid(T)), std::shared_ptr<void>(holder, holder.get()));
      stateOrder_.push_back(std::type_index(typeid(T)));
      return ref;
    }
    return *static_cast<T*>(it->second.get());
  }
  template <class T>
  void setService(std::shared_ptr<T> svc) {
    if (!state_.count(std::type_index(typeid(T)))) stateOrder_.push_back(std::type_index(typeid(T)));
    state_[std::type_index(typeid(T))] = std::shared_ptr<void>(svc, svc.get());
  }
  template <class T>
  T* service() {
    auto it = state_.find(std::type_index(typeid(T)));
    return it == state_.end() ? nullptr : static_cast<T*>(it->second.get());
  }

  // Scenes.
  using SceneBuilder = std::function<void(App&, Scene&)>;
  void registerScene(const std::string& name, SceneBuilder builder);
  bool hasScene(const std::string& name) const { return builders_.count(name) > 0; }
  // Deferred to the end of the frame. Unknown names log an error and do nothing.
  void loadScene(const std::string& name);
  // Builds the scene now (start-up and tests).
  void loadSceneNow(const std::string& name);
  Scene* activeScene() const { return scene_.get(); }
  // Counts scene loads: a scene built anew (even the same one again) has a number of its own,
  // where its objects' addresses may repeat the last scene's.
  long long sceneLoads() const { return sceneLoads_; }
  const std::string& activeSceneName() const;
  const std::vector<std::unique_ptr<GameObject>>& persistentRoots() const { return persistent_; }
  GameObject* find(std::string_view name) const;
  GameObject* findWithTag(std::string_view tag) const;
  // "Canvas/Panel/Button": from the scene's roots or the persistent objects.
  GameObject* findPath(std::string_view path) const;
  // Main camera of the active scene, if any.
  Camera* mainCamera() const;

  // Called once per process before the first scene loads.
  void addLoadHook(std::function<void(App&)> hook) { loadHooks_.push_back(std::move(hook)); }
  // Called when the app quits, before anything is destroyed.
  void addQuitHook(std::function<void(App&)> hook) { quitHooks_.push_back(std::move(hook)); }

  // Frame loop.
  void step();  // one frame
  void stepFrames(int n) {
    for (int i = 0; i < n && !quitRequested_; ++i) step();
  }
  int run();    // until quit; returns the exit status
  void quit(int status = 0);
  bool quitRequested() const { return quitRequested_; }
  int exitStatus() const { return exitStatus_; }
  // Runs every frame after input and network progress, before fixed steps (services that
  // deliver callbacks from the frame loop).
  void addFrameHook(std::function<void(App&)> hook) { frameHooks_.push_back(std::move(hook)); }
  // Runs once per frame before input is polled (automation).
  void setFrameDriver(std::function<void(App&)> driver) { frameDriver_ = std::move(driver); }

  // The platform's lifecycle. In the background no frame runs: the round, its countdown and
  // its sounds stand still, and nothing is written; coming back carries on where it stopped,
  // without counting the time away. Low memory drops decoded images, which decode again
  // when next drawn, and decoded sounds no channel holds, which decode again on the audio
  // worker when next asked for or played. Repeated events change nothing.
  void enterBackground();
  void enterForeground();
  void lowMemory();
  bool inBackground() const { return background_; }
  // Handles SDL's application events (background, foreground, low memory, terminating);
  // false for any other event.
  bool handleAppEvent(const SDL_Event& e);

  void setTargetFrameRate(int fps) { targetFrameRate_ = fps; }
  int targetFrameRate() const { return targetFrameRate_; }
  // A window draws and presents every frame, even one that would show what already shows
  // (by default it leaves those undrawn). For measuring what drawing a screen costs.
  void setDrawUnchangedFrames(bool on) { drawUnchangedFrames_ = on; }
  bool drawUnchangedFrames() const { return drawUnchangedFrames_; }
  // True keeps the screen awake while the app runs.
  void setScreenNeverSleeps(bool on);
  bool screenNeverSleeps() const { return neverSleep_; }

  // Draws the current frame and writes it as PNG. False with a log line on failure.
  bool screenshot(const std::string& path, int width = 0);

  // Component registry (used by GameObject).
  void registerComponent(Component* c);
  void unregisterComponent(Component* c);
  // A component was enabled or an object activated: components waiting for their start may
  // now be due.
  void markStartable() { ++startable_; }
  void requestDestroy(GameObject* obj);
  void makePersistent(GameObject* obj);

 private:
  void finishLoad();
  void runPendingStarts();
  void processDestroys();
  void render();
  void releaseStartupHolds();
  void runQuitHooks();

  AppConfig config_;
  Log log_;
  Time time_;
  Input input_;
  TaskScheduler tasks_;
  Settings settings_;
  std::unique_ptr<Backend> backend_;
  std::unique_ptr<HttpClient> http_;
  std::unique_ptr<PrefsStore> prefs_;
  std::unique_ptr<PackageCache> packages_;
  std::unique_ptr<Assets> assets_;
  std::unique_ptr<AudioSystem> audio_;
  std::unique_ptr<Physics2D> physics_;
  std::unique_ptr<UiSystem> ui_;
  std::unique_ptr<Localization> i18n_;
  std::unordered_map<std::type_index, std::shared_ptr<void>> state_;
  std::vector<std::type_index> stateOrder_;

  std::map<std::string, SceneBuilder> builders_;
  std::unique_ptr<Scene> scene_;
  std::vector<std::unique_ptr<GameObject>> persistent_;
  std::string pendingScene_;
  bool loadHooksRan_ = false;
  long long sceneLoads_ = 0;
  std::vector<std::function<void(App&)>> loadHooks_;
  std::vector<std::function<void(App&)>> quitHooks_;
  std::function<void(App&)> frameDriver_;
  std::vector<std::function<void(App&)>> frameHooks_;

  std::vector<Component*> components_;   // every live component, in creation order
  std::vector<Component*> pendingStart_;
  // Bumped when a waiting component may have become due; the waiting list is only looked
  // through when it changed since the last look (the rest wait on inactive objects).
  uint64_t startable_ = 0;
  uint64_t startableSeen_ = 0;
  std::vector<GameObject*> pendingDestroy_;
  size_t nullComponents_ = 0;
  bool inFrame_ = false;
  bool quitRequested_ = false;
  bool quitHooksRan_ = false;
  bool background_ = false;
  int exitStatus_ = 0;
  int targetFrameRate_ = 60;
  bool drawUnchangedFrames_ = false;
  bool neverSleep_ = false;
  bool startupHeld_ = false;  // sound decodes and HTTP starts wait for the first whole screen
  double fixedAccumulator_ = 0;
  double lastFrameClock_ = -1;
};

}  // namespace engine
