/*
 * Runs the game without a window and turns touches into stepped frames. The constructor builds the
 * app over a data folder, and the touch helpers feed its input and step it. Failures are thrown as
 * exceptions naming the object.
 */
#include "tests/support/TestApp.h"

#include <cstdlib>
#include <stdexcept>

#include "engine/Automation.h"
#include "engine/UiControls.h"
#include "scenes/Scenes.h"

namespace testing_support {

std::string makeTempDir(const std::string& prefix) {
  std::string tmpl = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
  // `mkdtemp` writes the unique name into the string's own buffer.
  if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
  return tmpl;
}

double slowdown() {
  const char* v = std::getenv("POUNCEO_TEST_SLOWDOWN");
  // Unreadable text becomes 0, which the next line raises to 1.
  const double f = v ? std::atof(v) : 1.0;
  return f >= 1.0 ? f : 1.0;
}

TestApp::TestApp(std::string dataDir, bool installGame) : dir_(std::move(dataDir)) {
  if (dir_.empty()) {
    dir_ = makeTempDir();
    ownDir_ = true;
  }
  engine::AppConfig c;
  c.headless = true;
  c.dataDir = dir_;
  c.logToStderr = false;
  c.captureLog = true;
  app_ = std::make_unique<engine::App>(c);
  // The doubles go in before the game is set up on the app.
  doubles_ = services::installTestDoubles(*app_);
  if (installGame) scenes::setUpGame(*app_);
}

TestApp::~TestApp() {
  // The app ends before its folder is removed.
  shutdown();
  if (ownDir_) {
    // With an error code, `remove_all` reports failure without throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
}

void TestApp::shutdown() { app_.reset(); }

void TestApp::tap(engine::Vec2 at, int finger) {
  app_->input().fingerDown(finger, at);
  app_->step();
  app_->input().fingerUp(finger, at);
  app_->step();
}

void TestApp::hold(engine::Vec2 at, int frames, int finger) {
  app_->input().fingerDown(finger, at);
  for (int i = 0; i < frames; ++i) app_->step();
  app_->input().fingerUp(finger, at);
  app_->step();
}

engine::GameObject* need(engine::GameObject* object, std::string_view what) {
  if (!object) throw std::runtime_error("no object " + std::string(what));
  return object;
}

void TestApp::click(const std::string& path) {
  engine::GameObject* o = app_->findPath(path);
  if (!o) throw std::runtime_error("no object at " + path);
  auto p = engine::screenPointOf(*app_, *o);
  if (!p) throw std::runtime_error(path + " is not on screen");
  // An owner-only control takes a still hold just past its time, as automation's click does.
  if (auto* b = o->getComponent<engine::UiHoldButton>())
    hold(*p, static_cast<int>(b->holdSeconds * static_cast<float>(app_->targetFrameRate())) + 2);
  else
    tap(*p);
}

}  // namespace testing_support
