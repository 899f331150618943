// pounceo: the desktop program. Opens the menu (or a round), in a window or headless.
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>
#ifdef __GLIBC__
#include <malloc.h>
#endif

#include "app/Autoplay.h"
#include "app/CommandLine.h"
#include "engine/App.h"
#include "engine/Assets.h"
#include "engine/Automation.h"
#include "engine/Http.h"
#include "scenes/Scenes.h"

int main(int argc, char** argv) {
#ifdef __GLIBC__
  // Decoded images (8 MB for a full-screen one) are freed once uploaded. glibc would raise its
  // mmap threshold past them after the first such free and keep later ones in heaps it never
  // gives back; fixed thresholds return them at once (a megabyte and up is mapped on its own),
  // while a frame's smaller blocks stay in the heap without growing and trimming it each frame.
  // Two arenas serve the few worker threads (image and sound decodes, audio).
  mallopt(M_MMAP_THRESHOLD, 1 << 20);
  mallopt(M_TRIM_THRESHOLD, 2 << 20);
  mallopt(M_ARENA_MAX, 2);
#endif
  CommandLine cli{"Pounceo: a game for cats. A hero runs over the screen; every paw on it is a catch."};
  std::string dataDir, settingsFile, scriptFile;
  bool headless = false, autoplay = false;
  unsigned seed = 7;
  int width = 1280, height = 720;
  cli.text("--data-dir", dataDir, "Folder for preferences, package cache, log and events (default: XDG data folder)");
  cli.file("--settings", settingsFile, "JSON settings file");
  cli.flag("--headless", headless, "No window: frames advance on a simulated 60 Hz clock");
  cli.file("--script", scriptFile, "Run an automation script");
  cli.flag("--autoplay", autoplay, "A simulated cat paws at the screen");
  cli.number("--seed", seed, "Seed of the simulated cat");
  cli.number("--width", width, 320, 7680, "Window width");
  cli.number("--height", height, 180, 4320, "Window height");
  switch (cli.parse(argc, argv)) {
    case CommandLine::Result::Help:
      std::cout << cli.help(argv[0]);
      return 0;
    case CommandLine::Result::Error:
      // Every command-line mistake is one line naming the option, and status 2 like bad settings.
      std::cerr << "pounceo: " << cli.error() << " (see --help)\n";
      return 2;
    case CommandLine::Result::Run:
      break;
  }

  engine::AppConfig config;
  config.headless = headless;
  config.dataDir = dataDir;
  config.windowWidth = width;
  config.windowHeight = height;

  std::unique_ptr<engine::App> app;
  try {
    app = std::make_unique<engine::App>(config);
  } catch (const std::exception& e) {
    std::cerr << "pounceo: " << e.what() << "\n";
    return 2;
  }
  scenes::declareSettings(app->settings());
  if (!settingsFile.empty()) {
    try {
      for (const std::string& key : app->settings().loadFile(settingsFile)) {
        const std::string near = app->settings().closestKey(key);
        app->log().warning("Unknown setting \"" + key + "\" in " + settingsFile + " is ignored" +
                           (near.empty() ? std::string() : " (did you mean \"" + near + "\"?)"));
      }
    } catch (const engine::SettingsError& e) {
      std::cerr << "pounceo: " << e.what() << "\n";
      return 2;
    }
  }
  if (const std::string bundle = app->settings().text("caBundle"); !bundle.empty()) {
    std::ifstream in(bundle, std::ios::binary);
    std::ostringstream pem;
    pem << in.rdbuf();
    if (!in || pem.str().empty()) {
      std::cerr << "pounceo: settings file " << settingsFile << ": key \"caBundle\": cannot read " << bundle << "\n";
      return 2;
    }
    app->http().setCaBundle(pem.str());
  }
  if (const std::string ca = app->settings().text("caFile"); !ca.empty()) {
    // Checked now rather than when the first HTTPS request fails far from its cause.
    std::error_code ec;
    if (!std::filesystem::is_regular_file(ca, ec)) {
      std::cerr << "pounceo: settings file " << settingsFile << ": key \"caFile\": no file at " << ca << "\n";
      return 2;
    }
    app->http().setCaFile(ca);
  }

  app->setDrawUnchangedFrames(app->settings().flag("drawUnchangedFrames"));

  engine::ScriptRunner script;
  Autoplay cat(seed);
  if (!scriptFile.empty()) {
    std::string error;
    if (!script.loadFile(scriptFile, error)) {
      std::cerr << "pounceo: " << error << "\n";
      return 2;
    }
  }
  app->setFrameDriver([&](engine::App& a) {
    if (!scriptFile.empty()) script.drive(a);
    if (autoplay) cat.drive(a);
  });

  try {
    scenes::setUpGame(*app);
    app->loadSceneNow(scenes::firstScene(*app));
    const int status = app->run();
    if (script.failed()) {
      std::cerr << "pounceo: " << script.failure() << "\n";
      return 1;
    }
    return status;
  } catch (const engine::MissingAsset& e) {
    std::cerr << "pounceo: " << e.what() << "\n";
    return 2;
  } catch (const std::runtime_error& e) {  // no renderer for the window, found at its first frame
    std::cerr << "pounceo: " << e.what() << "\n";
    return 2;
  }
}
