/*
 * Runs the process: sets up the log, SDL and the services, swaps scenes and drives the frame loop
 * until something quits. Components enter a registry that step() walks for each kind of update,
 * and starts, destroys and scene loads are queued in members and carried out at fixed points of
 * the frame. That queueing lets game code create, destroy or load at any moment without pulling
 * objects from under a running loop. The services depend on one another, so the order in which
 * they are built and torn down matters. The background flag cuts step() down to polling, and the
 * quit flag ends run().
 */
#include "engine/App.h"

#include <SDL.h>
#include <SDL_ttf.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "engine/Assets.h"
#include "engine/Audio.h"
#include "engine/Backend.h"
#include "engine/Http.h"
#include "engine/Localization.h"
#include "engine/PackageCache.h"
#include "engine/Physics.h"
#include "engine/Prefs.h"
#include "engine/SdlImage.h"
#include "engine/Ui.h"

namespace engine {

namespace {
// At 0.02 s a step, eight steps cover 0.16 s of scaled time, so a frame of the full 1/3 s owes
// more than it may run; step() drops the rest.
constexpr int kMaxFixedStepsPerFrame = 8;
constexpr float kMaxDeltaTime = 1.f / 3.f;
}  // namespace

// The log comes first because later steps report into it; a failure to make the data folder or
// start SDL or fonts is logged and construction goes on. PackageCache takes a reference to the
// HTTP client, so the client is built before it.
App::App(AppConfig config) : config_(std::move(config)), tasks_(log_) {
  log_.setEcho(config_.logToStderr);
  log_.setCapture(config_.captureLog);
  if (config_.assetsDir.empty()) config_.assetsDir = defaultAssetsLocation();
  // An empty XDG_DATA_HOME counts as unset. With it at /x the folder is /x/pounceo; otherwise
  // HOME=/home/a gives /home/a/.local/share/pounceo, and with neither set /tmp stands in for the
  // home.
  if (config_.dataDir.empty()) {
    const char* home = std::getenv("XDG_DATA_HOME");
    const char* h = std::getenv("HOME");
    config_.dataDir = home && *home ? std::string(home) + "/pounceo" : std::string(h ? h : "/tmp") + "/.local/share/pounceo";
  }
  // The error_code form reports failure instead of throwing. The folder has to exist before the
  // log and the preferences open their files in it.
  std::error_code ec;
  std::filesystem::create_directories(config_.dataDir, ec);
  if (ec) log_.error("Cannot create the data folder " + config_.dataDir + ": " + ec.message());
  if (!log_.openFile(dataPath("pounceo.log"))) log_.warning("Cannot open the log file in " + config_.dataDir);

  // SDL wants this before SDL_Init when the program supplies its own main. SDL_Init(0) starts no
  // subsystem.
  SDL_SetMainReady();
  if (SDL_Init(0) != 0) log_.error(std::string("SDL failed to start: ") + SDL_GetError());
  if (TTF_Init() != 0) log_.error(std::string("Fonts failed to start: ") + TTF_GetError());

  http_ = std::make_unique<HttpClient>(log_);
  if (!config_.headless) http_->holdStarts(true);  // released once the first screen shows whole
  prefs_ = std::make_unique<PrefsStore>(log_);
  prefs_->open(dataPath("prefs.sqlite"));
  packages_ = std::make_unique<PackageCache>(dataPath("packages"), *http_, log_);
  assets_ = std::make_unique<Assets>(config_.assetsDir);
  physics_ = std::make_unique<Physics2D>();
  ui_ = std::make_unique<UiSystem>(*this);
  i18n_ = std::make_unique<Localization>(log_);
  if (config_.headless) backend_ = makeHeadlessBackend(*this);
  else backend_ = makeWindowBackend(*this, config_.windowWidth, config_.windowHeight, "Pounceo");
  audio_ = std::make_unique<AudioSystem>(!config_.headless, log_);
  if (!config_.headless) audio_->holdDecodes(true);  // released once the first screen shows whole
  startupHeld_ = !config_.headless;
  assets_->setAudio(audio_.get());
  // Starting capacities, not limits: the lists grow past them.
  components_.reserve(1024);
  pendingStart_.reserve(256);
  pendingDestroy_.reserve(64);
}

// Objects go first, while the services their teardown may call still exist; unregisterComponent,
// for one, uses ui_. The package cache goes before the HTTP client it refers to, and assets let go
// of the audio system before it is destroyed.
App::~App() {
  runQuitHooks();
  scene_.reset();
  persistent_.clear();
  // Services and process-wide state go in reverse order of creation.
  for (auto it = stateOrder_.rbegin(); it != stateOrder_.rend(); ++it) state_.erase(*it);
  packages_.reset();
  http_.reset();
  assets_->setAudio(nullptr);
  audio_.reset();
  backend_.reset();
  prefs_.reset();
  TTF_Quit();
  finishSdlImageLoad();
  if (sdlImageLoaded()) sdlImage().quit();  // initialised by its load, when something needed it
  SDL_Quit();
}

std::string App::dataPath(const std::string& name) const { return config_.dataDir + "/" + name; }

void App::registerScene(const std::string& name, SceneBuilder builder) { builders_[name] = std::move(builder); }

// Records the name for finishLoad(), so the running scene stays whole until the frame ends. Of
// several requests in one frame the last wins.
void App::loadScene(const std::string& name) {
  if (!builders_.count(name)) {
    log_.error("No scene named " + name);
    return;
  }
  pendingScene_ = name;
}

// Replaces any request still waiting and destroys the current scene before returning, so pointers
// into that scene are dead afterwards.
void App::loadSceneNow(const std::string& name) {
  if (!builders_.count(name)) {
    log_.error("No scene named " + name);
    return;
  }
  pendingScene_ = name;
  finishLoad();
}

const std::string& App::activeSceneName() const {
  // Gives the returned reference something to refer to while no scene is loaded.
  static const std::string none;
  return scene_ ? scene_->name() : none;
}

void App::finishLoad() {
  if (pendingScene_.empty()) return;
  // Taken out before building, so a loadScene() call made by a hook or the builder stays as a new
  // request instead of being wiped afterwards.
  const std::string name = std::move(pendingScene_);
  pendingScene_.clear();
  if (!loadHooksRan_) {
    loadHooksRan_ = true;
    for (auto& h : loadHooks_) h(*this);
  }
  scene_.reset();  // destroys every object of the old scene except the persistent ones
  // Destroys requested during the old scene's teardown finish before the new scene exists.
  processDestroys();
  // Set before the builder runs, so activeScene() and find() called from the builder already see
  // the new scene.
  scene_ = std::make_unique<Scene>(*this, name);
  ++sceneLoads_;
  builders_[name](*this, *scene_);
  // Comes after the builder: art used by both scenes is now held by the new one and keeps its
  // decoded data.
  assets_->releaseUnused();  // the art and sounds only the old scene named
  backend_->sceneChanged();
}

namespace {
// Breadth first under each root, so the shallowest match wins. The queue's storage is kept from
// call to call: a search made every frame (the simulated cat's) allocates nothing.
template <class F>
GameObject* searchRoots(const std::vector<std::unique_ptr<GameObject>>& roots, F&& pred) {
  thread_local std::vector<GameObject*> queue;
  for (const auto& r : roots) {
    // Passing over a doomed object leaves out its whole subtree, since its children are never
    // queued.
    if (r->destroyRequested()) continue;
    if (pred(*r)) return r.get();
    queue.clear();
    for (const auto& c : r->children()) queue.push_back(c.get());
    // Walked by index because push_back may move the storage. The queue is shared by every search
    // of this instantiation on the thread, so a predicate must not start such a search itself.
    for (size_t next = 0; next < queue.size(); ++next) {
      GameObject* o = queue[next];
      if (o->destroyRequested()) continue;
      if (pred(*o)) return o;
      for (const auto& c : o->children()) queue.push_back(c.get());
    }
  }
  return nullptr;
}
}  // namespace

// Scene objects hide persistent ones of the same name, and inactive objects are not found.
GameObject* App::find(std::string_view name) const {
  auto pred = [&](const GameObject& o) { return o.activeInHierarchy() && o.name() == name; };
  if (scene_)
    if (auto* o = searchRoots(scene_->roots(), pred)) return o;
  return searchRoots(persistent_, pred);
}

GameObject* App::findWithTag(std::string_view tag) const {
  auto pred = [&](const GameObject& o) { return o.activeInHierarchy() && o.tag() == tag; };
  if (scene_)
    if (auto* o = searchRoots(scene_->roots(), pred)) return o;
  return searchRoots(persistent_, pred);
}

// "Canvas/Panel/Button" splits into the root name "Canvas" and the rest "Panel/Button"; without a
// slash the root itself is the answer. If several roots share the name, each is tried until one
// contains the rest. Unlike find(), this does not ask whether the root is active.
GameObject* App::findPath(std::string_view path) const {
  const size_t slash = path.find('/');
  const std::string_view head = path.substr(0, slash);
  const std::string_view rest = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
  auto tryRoots = [&](const std::vector<std::unique_ptr<GameObject>>& roots) -> GameObject* {
    for (const auto& r : roots)
      if (r->name() == head && !r->destroyRequested()) {
        if (rest.empty()) return r.get();
        if (auto* o = r->find(rest)) return o;
      }
    return nullptr;
  };
  if (scene_)
    if (auto* o = tryRoots(scene_->roots())) return o;
  return tryRoots(persistent_);
}

// Looks at the scene's own roots, not the persistent ones. Each root offers the one camera
// getComponentInChildren returns, and is passed over if that camera is not marked main or the root
// is inactive.
Camera* App::mainCamera() const {
  if (!scene_) return nullptr;
  for (const auto& r : scene_->roots())
    if (auto* c = r->getComponentInChildren<Camera>(); c && c->isMain && r->activeInHierarchy()) return c;
  return nullptr;
}

// The stored index lets unregisterComponent find the slot without a search. Appending keeps
// creation order, which is the order of updates.
void App::registerComponent(Component* c) {
  c->regIndex_ = components_.size();
  components_.push_back(c);
  pendingStart_.push_back(c);
  ++startable_;
}

void App::unregisterComponent(Component* c) {
  // The slot is nulled rather than erased because step() may be walking the list by index; erasing
  // would shift later components and skip one. step() closes the gaps at the end of a frame.
  if (c->regIndex_ < components_.size() && components_[c->regIndex_] == c) {
    components_[c->regIndex_] = nullptr;
    ++nullComponents_;
  }
  c->regIndex_ = SIZE_MAX;
  // Nulled in place for the same reason: runPendingStarts() may be in the middle of this list.
  if (!c->started_) std::replace(pendingStart_.begin(), pendingStart_.end(), c, static_cast<Component*>(nullptr));
  if (auto* ctl = dynamic_cast<UiControl*>(c)) ui_->forget(ctl);
}

void App::requestDestroy(GameObject* obj) { pendingDestroy_.push_back(obj); }

// Ownership moves from the scene to persistent_, so the next scene load leaves the object alive. A
// child is refused because its parent owns it.
void App::makePersistent(GameObject* obj) {
  if (obj->parent()) {
    log_.warning("Only root objects can persist across scenes: " + obj->path());
    return;
  }
  if (scene_)
    if (auto p = scene_->releaseRoot(obj)) persistent_.push_back(std::move(p));
}

// Works in batches: the swap empties the queue, so destroys requested while this batch dies
// collect there and the outer loop takes them next.
void App::processDestroys() {
  while (!pendingDestroy_.empty()) {
    std::vector<GameObject*> batch;
    batch.swap(pendingDestroy_);
    // Skip objects whose ancestor goes too: destroying the ancestor takes them along.
    for (GameObject* o : batch) {
      // With Panel and its child Button both in the batch, Button is skipped here and dies with
      // Panel, so it is not freed twice.
      bool covered = false;
      for (GameObject* q = o->parent(); q && !covered; q = q->parent())
        covered = std::find(batch.begin(), batch.end(), q) != batch.end();
      if (covered) continue;
      if (GameObject* p = o->parent()) {
        auto& v = p->children_;
        auto it = std::find_if(v.begin(), v.end(), [&](const auto& u) { return u.get() == o; });
        if (it != v.end()) {
          // Moved out and erased from the list before it is destroyed, so code run by the
          // destruction sees a consistent list of children.
          auto dead = std::move(*it);
          v.erase(it);
          dead.reset();
        }
      } else {
        std::unique_ptr<GameObject> dead;
        if (scene_) dead = scene_->releaseRoot(o);
        if (!dead) {
          auto it = std::find_if(persistent_.begin(), persistent_.end(), [&](const auto& u) { return u.get() == o; });
          if (it != persistent_.end()) {
            dead = std::move(*it);
            persistent_.erase(it);
          }
        }
        dead.reset();
      }
    }
  }
}

void App::runPendingStarts() {
  if (startableSeen_ == startable_) return;
  startableSeen_ = startable_;  // a start below that makes another component due bumps it again
  // The size is read anew each turn: components created by a start() are appended and get their
  // own start in this same pass if active.
  for (size_t i = 0; i < pendingStart_.size(); ++i) {
    Component* c = pendingStart_[i];
    if (!c || c->started_ || c->destroyed_) {
      pendingStart_[i] = nullptr;
      continue;
    }
    // Stays in the list; enabling it or activating its object calls markStartable(), which makes a
    // later pass look again.
    if (!c->isActiveAndEnabled()) continue;
    // Marked and taken off the list before the call, since start() may itself add or destroy
    // components.
    c->started_ = true;
    pendingStart_[i] = nullptr;
    c->start();
  }
  pendingStart_.erase(std::remove(pendingStart_.begin(), pendingStart_.end(), nullptr), pendingStart_.end());
}

void App::setScreenNeverSleeps(bool on) {
  neverSleep_ = on;
  backend_->setScreenNeverSleeps(on);
}

bool App::screenshot(const std::string& path, int width) { return writeScreenshot(*this, path, width); }

void App::enterBackground() {
  if (background_) return;
  background_ = true;
  input_.cancelAll();  // fingers on the screen now never come up
  audio_->suspend();
  log_.info("In the background: the game stands still");
}

void App::enterForeground() {
  if (!background_) return;
  background_ = false;
  lastFrameClock_ = -1;  // the first frame back lasts one frame, not the time away
  audio_->resume();
  log_.info("Back in the foreground");
}

void App::lowMemory() {
  assets_->releaseDecodedImages();
  assets_->releaseDecodedSounds();
  log_.warning("Low memory: decoded images and idle sounds released");
}

// Both background events lead to enterBackground(), whose guard makes the second do nothing.
// Coming back waits for the second foreground event; the first is merely accepted.
bool App::handleAppEvent(const SDL_Event& e) {
  switch (e.type) {
    case SDL_APP_WILLENTERBACKGROUND:
    case SDL_APP_DIDENTERBACKGROUND: enterBackground(); return true;
    case SDL_APP_WILLENTERFOREGROUND: return true;
    case SDL_APP_DIDENTERFOREGROUND: enterForeground(); return true;
    case SDL_APP_LOWMEMORY: lowMemory(); return true;
    case SDL_APP_TERMINATING: quit(0); return true;
    default: return false;
  }
}

void App::step() {
  if (background_) {
    // Only the platform's events, until one brings the app back.
    backend_->poll(*this);
    // Checked again because polling may just have brought the app back, and then the next frame
    // should not wait.
    if (background_) backend_->idle();
    return;
  }
  inFrame_ = true;
  if (frameDriver_) frameDriver_(*this);
  // A driver that quits ends the frame here, before time moves on.
  if (quitRequested_) {
    inFrame_ = false;
    return;
  }
  // With no scene yet, the requested one is built now so this frame has something to run and draw;
  // later loads wait for the end of a frame.
  if (!scene_ && !pendingScene_.empty()) finishLoad();

  // Time.
  const double now = backend_->clock();
  // A negative clock marks the first frame, or the first after the background, which gets the
  // nominal step: 1/60 s at 60 frames a second. The max keeps a zero rate from dividing by zero.
  float dt = lastFrameClock_ < 0 ? 1.f / std::max(1, targetFrameRate_) : static_cast<float>(now - lastFrameClock_);
  if (backend_->headless()) dt = 1.f / std::max(1, targetFrameRate_);
  lastFrameClock_ = now;
  // A clock that steps back counts as 0, and a stall of two seconds as 1/3 s.
  dt = std::clamp(dt, 0.f, kMaxDeltaTime);
  time_.unscaledDeltaTime = dt;
  time_.unscaledTime += dt;
  time_.deltaTime = dt * time_.timeScale;
  time_.time += time_.deltaTime;
  ++time_.frameCount;

  // Input, then the UI's share of it, then network progress.
  backend_->poll(*this);
  input_.beginFrame();
  ui_->process(input_);
  audio_->update(time_.unscaledTime);
  http_->step();
  packages_->step();
  reportSdlImageFailure(log_);  // a decode on a worker found SDL2_image missing
  for (size_t i = 0; i < frameHooks_.size(); ++i) frameHooks_[i](*this);

  runPendingStarts();

  // Fixed steps on scaled time: none at time scale 0.
  fixedAccumulator_ += time_.deltaTime;
  // At time scale 1 a frame of 0.05 s runs two steps of 0.02 s and carries 0.01 s over to the next
  // frame.
  int steps = 0;
  while (fixedAccumulator_ >= time_.fixedDeltaTime && steps < kMaxFixedStepsPerFrame) {
    fixedAccumulator_ -= time_.fixedDeltaTime;
    ++steps;
    ++time_.fixedStepCount;
    time_.fixedTime += time_.fixedDeltaTime;
    // Counted once, so components added during the loop wait; each slot is read when reached, as
    // an earlier call may have nulled it.
    const size_t n = components_.size();
    for (size_t i = 0; i < n; ++i) {
      Component* c = components_[i];
      if (c && c->started_ && c->isActiveAndEnabled()) c->fixedUpdate();
    }
    tasks_.run(TaskScheduler::Phase::Fixed, time_.frameCount, time_.fixedStepCount, time_.fixedDeltaTime);
  }
  // At the cap the remaining debt is dropped. Carried over, it would make the following frames run
  // extra steps too, and a slow machine could not catch up.
  if (steps == kMaxFixedStepsPerFrame) fixedAccumulator_ = 0;

  const size_t n = components_.size();
  for (size_t i = 0; i < n; ++i) {
    Component* c = components_[i];
    if (c && c->started_ && c->isActiveAndEnabled()) c->update();
  }
  tasks_.run(TaskScheduler::Phase::AfterUpdate, time_.frameCount, time_.fixedStepCount, time_.deltaTime);
  const size_t m = components_.size();
  for (size_t i = 0; i < m; ++i) {
    Component* c = components_[i];
    if (c && c->started_ && c->isActiveAndEnabled()) c->lateUpdate();
  }

  render();
  releaseStartupHolds();
  backend_->pace(*this);
  tasks_.run(TaskScheduler::Phase::EndOfFrame, time_.frameCount, time_.fixedStepCount, time_.deltaTime);

  // Runs after the frame's loops and tasks, so objects destroyed during the frame stay valid until
  // here.
  processDestroys();
  // Packs the registry while nothing walks it, keeping creation order. 600 slots with 301 empty
  // are packed, with 300 they are not, so the cost is paid seldom. Each index must follow its
  // component, or unregisterComponent would miss the slot.
  if (nullComponents_ > 256 && nullComponents_ * 2 > components_.size()) {
    size_t w = 0;
    for (Component* c : components_)
      if (c) {
        c->regIndex_ = w;
        components_[w++] = c;
      }
    components_.resize(w);
    nullComponents_ = 0;
  }
  finishLoad();
  inFrame_ = false;
}

void App::render() { backend_->drawFrame(*this); }

void App::releaseStartupHolds() {
  // Once released, the flag ends this at the first test and the backend is not asked again.
  if (!startupHeld_ || !backend_->startupOver(*this)) return;
  audio_->holdDecodes(false);
  http_->holdStarts(false);
  startupHeld_ = false;
}

int App::run() {
  while (!quitRequested_) step();
  runQuitHooks();
  return exitStatus_;
}

// The first call decides the exit status: quit(2) followed by quit(0) still exits with 2.
void App::quit(int status) {
  if (!quitRequested_) exitStatus_ = status;
  quitRequested_ = true;
}

// Reached from run() and from the destructor; whichever comes first does the work. Components hear
// of the quit before the hooks run.
void App::runQuitHooks() {
  if (quitHooksRan_) return;
  quitHooksRan_ = true;
  if (!quitRequested_) return;  // only a normal quit, not a teardown
  for (size_t i = 0; i < components_.size(); ++i)
    if (Component* c = components_[i]; c && !c->destroyed_) c->onApplicationQuit();
  for (auto& h : quitHooks_) h(*this);
}

}  // namespace engine
