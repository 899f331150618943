// pounceo in a browser: the same game as the desktop program, its frames driven by the
// browser's animation frames. app/web/pre.js gives the command line (from the page's address)
// and loads the data folder from IndexedDB before main() runs.
#include <emscripten.h>
#include <emscripten/html5.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <vector>

#include "app/Autoplay.h"
#include "app/CommandLine.h"
#include "engine/App.h"
#include "engine/Assets.h"
#include "engine/Automation.h"
#include "engine/Prefs.h"
#include "engine/Worker.h"
#include "engine/web/WebStorage.h"
#include "scenes/Scenes.h"

namespace {

struct Game {
  std::unique_ptr<engine::App> app;
  engine::ScriptRunner script;
  bool scripted = false;
  bool autoplay = false;
  std::unique_ptr<Autoplay> cat;
  bool reported = false;
  int framesWithoutIdleTime = 0;
  std::vector<float> frameMs;  // each frame's time on the main thread, since the last reset
  double lastFrameBegan = 0;
  std::vector<float> spacingMs;  // time between frame starts
};

Game* game = nullptr;

// The run's outcome goes to the console, where a test driving the page reads it.
void finish(int status) {
  if (game->reported) return;
  game->reported = true;
  if (game->script.failed()) {
    std::cerr << "pounceo: " << game->script.failure() << std::endl;
    status = 1;
  }
  std::cout << "pounceo: exit " << status << std::endl;
  engine::requestStorageFlush();
  emscripten_cancel_main_loop();
  EM_ASM({ if (Module.pounceoExited) Module.pounceoExited($0); }, status);
}

// Without worker threads (a page without shared memory), image decodes and loads run after the
// frame, in what is left of its time: one piece after another while the frame is younger than
// kIdleUntil, so the next animation frame is not held up. A piece runs whole; after several
// frames with no time left, one runs anyway so that the work keeps moving.
constexpr auto kIdleUntil = std::chrono::milliseconds(11);
constexpr int kFramesBeforeForcedPiece = 8;

void runIdleWork(std::chrono::steady_clock::time_point frameBegan) {
  if (engine::kWorkerThreads) return;
  const auto deadline = frameBegan + kIdleUntil;
  const bool late = std::chrono::steady_clock::now() >= deadline;
  const bool force = late && ++game->framesWithoutIdleTime >= kFramesBeforeForcedPiece;
  if (late && !force) return;
  game->framesWithoutIdleTime = 0;
  engine::runIdleWorkUntil(deadline, force);
}

void noteFrame(std::chrono::steady_clock::time_point began) {
  const double at = emscripten_get_now();
  if (game->frameMs.size() < 100000) {
    const std::chrono::duration<double, std::milli> took = std::chrono::steady_clock::now() - began;
    game->frameMs.push_back(static_cast<float>(took.count()));
    game->spacingMs.push_back(static_cast<float>(game->lastFrameBegan > 0 ? at - game->lastFrameBegan : 0));
  }
  game->lastFrameBegan = at;
}

void frame() {
  engine::App& app = *game->app;
  const auto began = std::chrono::steady_clock::now();
  try {
    if (!app.quitRequested()) app.step();
    runIdleWork(began);
    noteFrame(began);
    // run() with a quit already asked for only runs the quit hooks and gives the status.
    if (app.quitRequested()) finish(app.run());
  } catch (const std::exception& e) {
    std::cerr << "pounceo: " << e.what() << std::endl;
    finish(2);
  }
}

// The page hidden (another tab, the phone locked, the app switcher) is the lifecycle's
// background: no frame runs and the data folder is stored; shown again, the game carries on.
EM_BOOL visibilityChanged(int, const EmscriptenVisibilityChangeEvent* e, void*) {
  if (e->hidden) {
    game->app->enterBackground();
    engine::requestStorageFlush();
  } else {
    game->app->enterForeground();
  }
  return EM_FALSE;
}

// Every committed preference change is stored at once: a tab closed right after a coin is
// credited keeps it. The hook runs before the commit; the flush waits for the frame's end.
int preferencesCommitted(void*) {
  engine::requestStorageFlush();
  return 0;
}

// The browser refused to store the data folder (its quota used up): the preferences go
// memory-only, so the menu tells the owner that progress will not be saved.
void refuseStorage(const std::string& reason) {
  engine::App& app = *game->app;
  if (!app.prefs().isPersistent()) return;
  app.log().warning("The browser's storage refuses the data folder (" + reason + "): changes stay in memory only");
  app.prefs().close();
}

}  // namespace

// The browser's back gesture (pre.js turns it into this call): a press of the back key.
extern "C" EMSCRIPTEN_KEEPALIVE void pounceo_back(int down) {
  if (!game || !game->app) return;
  if (down) game->app->input().backKeyDown();
  else game->app->input().backKeyUp();
}

// A flush the browser refused (pre.js): the data folder is not stored from now on.
extern "C" EMSCRIPTEN_KEEPALIVE void pounceo_storage_refused(const char* reason) {
  if (game && game->app) refuseStorage(reason ? reason : "");
}

// The frames' time on the main thread since the last reset, for the frame benchmark
// (bench/web/frames.sh) and the tests: {"frames", "meanMs", "p95Ms", "maxMs", "spacingMs" (median)}.
extern "C" EMSCRIPTEN_KEEPALIVE const char* pounceo_frame_stats(int reset) {
  static char answer[256];
  if (!game) return "";
  std::vector<float> work = game->frameMs, spacing = game->spacingMs;
  std::sort(work.begin(), work.end());
  std::sort(spacing.begin(), spacing.end());
  double sum = 0;
  for (float w : work) sum += w;
  const size_t n = work.size();
  std::snprintf(answer, sizeof answer, "{\"frames\": %zu, \"meanMs\": %.3f, \"p95Ms\": %.3f, \"maxMs\": %.3f, \"spacingMs\": %.3f}",
                n, n ? sum / n : 0.0, n ? work[n * 95 / 100] : 0.0f, n ? work[n - 1] : 0.0f, n ? spacing[n / 2] : 0.0f);
  if (reset) {
    game->frameMs.clear();
    game->spacingMs.clear();
  }
  return answer;
}

// The scene as the automation's `dump` writes it, now: a test driving the page reads where
// things are drawn and what they show between its touches.
extern "C" EMSCRIPTEN_KEEPALIVE const char* pounceo_dump() {
  static std::string answer;
  answer = game && game->app ? engine::dumpScene(*game->app) : std::string();
  return answer.c_str();
}

int main(int argc, char** argv) {
  CommandLine cli{"Pounceo in a browser"};
  std::string dataDir = "/data", origin, scriptFile, settingsJson, storageRefused;
  bool autoplay = false;
  unsigned seed = 7;
  int width = 1280, height = 720;
  cli.text("--data-dir", dataDir, "Data folder");
  cli.text("--origin", origin, "The page's origin: the default competition and catalogue server");
  cli.text("--settings-json", settingsJson, "Settings as JSON text");
  cli.file("--script", scriptFile, "Run an automation script");
  cli.text("--storage-refused", storageRefused, "Why the browser refused the trial write to its store");
  cli.flag("--autoplay", autoplay, "A simulated cat paws at the screen");
  cli.number("--seed", seed, "Seed of the simulated cat");
  cli.number("--width", width, 320, 7680, "Canvas width");
  cli.number("--height", height, 180, 4320, "Canvas height");
  if (cli.parse(argc, argv) != CommandLine::Result::Run) {
    std::cerr << "pounceo: " << cli.error() << std::endl;
    return 2;
  }

  game = new Game();  // lives as long as the page
  engine::AppConfig config;
  config.headless = false;
  config.dataDir = dataDir;
  config.windowWidth = width;
  config.windowHeight = height;
  try {
    game->app = std::make_unique<engine::App>(config);
  } catch (const std::exception& e) {
    std::cerr << "pounceo: " << e.what() << std::endl;
    return 2;
  }
  engine::App& app = *game->app;
  scenes::declareSettings(app.settings());
  // The page's own server answers the competition and the catalogue unless settings say otherwise.
  if (!origin.empty()) {
    app.settings().set("competitionBaseUrl", origin);
    app.settings().set("catalogueBaseUrl", origin);
  }
  if (!settingsJson.empty()) {
    const std::string path = "/tmp/settings.json";
    std::ofstream(path) << settingsJson;
    try {
      for (const std::string& key : app.settings().loadFile(path))
        app.log().warning("Unknown setting \"" + key + "\" is ignored");
    } catch (const engine::SettingsError& e) {
      std::cerr << "pounceo: " << e.what() << std::endl;
      return 2;
    }
  }
  if (!storageRefused.empty()) refuseStorage(storageRefused);
  app.setDrawUnchangedFrames(app.settings().flag("drawUnchangedFrames"));
  if (sqlite3* db = app.prefs().database()) sqlite3_commit_hook(db, preferencesCommitted, nullptr);

  game->autoplay = autoplay;
  game->cat = std::make_unique<Autoplay>(seed);
  if (!scriptFile.empty()) {
    std::string error;
    if (!game->script.loadFile(scriptFile, error)) {
      std::cerr << "pounceo: " << error << std::endl;
      return 2;
    }
    game->scripted = true;
  }
  app.setFrameDriver([](engine::App& a) {
    if (game->scripted) game->script.drive(a);
    if (game->autoplay) game->cat->drive(a);
  });
  emscripten_set_visibilitychange_callback(nullptr, EM_FALSE, visibilityChanged);

  try {
    scenes::setUpGame(app);
    app.loadSceneNow(scenes::firstScene(app));
  } catch (const std::exception& e) {
    std::cerr << "pounceo: " << e.what() << std::endl;
    return 2;
  }
  // The browser calls frame() at its display's rate; main() returns to it now and the game
  // stays alive.
  emscripten_set_main_loop(frame, 0, EM_FALSE);
  return 0;
}
