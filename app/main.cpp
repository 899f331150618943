// pounceo: the desktop program. Opens the menu (or a round), in a window or headless.
#include <CLI/CLI.hpp>

#include <fstream>
#include <iostream>
#include <memory>
#include <sstream>

#include "app/Autoplay.h"
#include "engine/App.h"
#include "engine/Assets.h"
#include "engine/Automation.h"
#include "engine/Http.h"
#include "scenes/Scenes.h"

int main(int argc, char** argv) {
  CLI::App cli{"Pounceo: a game for cats. A hero runs over the screen; every paw on it is a catch."};
  std::string dataDir, settingsFile, scriptFile;
  bool headless = false, autoplay = false;
  unsigned seed = 7;
  int width = 1280, height = 720;
  cli.add_option("--data-dir", dataDir, "Folder for preferences, package cache, log and events (default: XDG data folder)");
  cli.add_option("--settings", settingsFile, "JSON settings file")->check(CLI::ExistingFile);
  cli.add_flag("--headless", headless, "No window: frames advance on a simulated 60 Hz clock");
  cli.add_option("--script", scriptFile, "Run an automation script")->check(CLI::ExistingFile);
  cli.add_flag("--autoplay", autoplay, "A simulated cat paws at the screen");
  cli.add_option("--seed", seed, "Seed of the simulated cat");
  cli.add_option("--width", width, "Window width")->check(CLI::Range(320, 7680));
  cli.add_option("--height", height, "Window height")->check(CLI::Range(180, 4320));
  CLI11_PARSE(cli, argc, argv);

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
      app->settings().loadFile(settingsFile);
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
      std::cerr << "pounceo: cannot read the CA bundle " << bundle << " (setting \"caBundle\")\n";
      return 2;
    }
    app->http().setCaBundle(pem.str());
  }
  if (const std::string ca = app->settings().text("caFile"); !ca.empty()) app->http().setCaFile(ca);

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
  }
}
