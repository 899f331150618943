#pragma once
// A headless App in a fresh temporary data folder, with the service doubles installed and
// the log captured. One per test: a new App is a new process.
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <typeinfo>

#include "engine/App.h"
#include "engine/Math.h"
#include "engine/Object.h"
#include "services/Services.h"

namespace testing_support {

std::string makeTempDir(const std::string& prefix = "pounceo-test");

// How many times slower than a native build this run may be: POUNCEO_TEST_SLOWDOWN (runs under
// an emulator set it), else 1. For the few bounds on elapsed time that guard against a cost
// growing out of proportion.
double slowdown();

// The object or component a test goes on to use, or a std::runtime_error naming what is
// missing: GoogleTest reports the exception as that test's failure, where using a null pointer
// would end the whole program. `what` names the object (its path) in the message.
engine::GameObject* need(engine::GameObject* object, std::string_view what);
template <class T>
T* need(engine::GameObject* object, std::string_view what) {
  T* component = need(object, what)->getComponent<T>();
  if (!component) throw std::runtime_error(std::string(what) + " has no " + typeid(T).name() + " component");
  return component;
}

class TestApp {
 public:
  // `dataDir` empty: a new temporary folder, removed at the end.
  explicit TestApp(std::string dataDir = {}, bool installGame = true);
  ~TestApp();
  // Ends this "process" but keeps its data folder, for restart tests.
  void shutdown();

  engine::App& app() { return *app_; }
  engine::App* operator->() { return app_.get(); }
  services::FakeDevice& device() { return *doubles_.device; }
  services::AnalyticsJournal& events() { return *doubles_.journal; }
  const std::string& dataDir() const { return dir_; }

  void frames(int n) { app_->stepFrames(n); }
  // A touch that begins this frame and ends the next, as a quick paw.
  void tap(engine::Vec2 at, int finger = 0);
  // A touch held still for `frames` frames, then lifted.
  void hold(engine::Vec2 at, int frames, int finger = 0);
  // Taps an object where it is drawn now (UI centre or world projection); holds an owner-only
  // control just long enough to press it.
  void click(const std::string& path);
  // Steps frames until pred() or the frame budget runs out; returns pred().
  template <class F>
  bool runUntil(F&& pred, int maxFrames = 600) {
    for (int i = 0; i < maxFrames; ++i) {
      if (pred()) return true;
      app_->step();
    }
    return pred();
  }
  bool logContains(const std::string& text) const { return app_->log().contains(text); }
  // The object at `path` (as App::findPath) and its component, or an exception naming the path.
  engine::GameObject* object(const std::string& path) { return need(app_->findPath(path), path); }
  template <class T>
  T* component(const std::string& path) {
    return need<T>(app_->findPath(path), path);
  }

 private:
  std::string dir_;
  bool ownDir_ = false;
  std::unique_ptr<engine::App> app_;
  services::TestDoubles doubles_;
};

}  // namespace testing_support
