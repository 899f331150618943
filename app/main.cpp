// pounceo: the desktop program. Opens the menu (or a round), in a window or headless.
#include <CLI/CLI.hpp>

#include <filesystem>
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
  try {
    cli.parse(argc, argv);
  } catch (const CLI::ParseError& e) {
    if (e.get_exit_code() == 0) return cli.exit(e);  // --help
    // Every command-line mistake is one line naming the option, and status 2 like bad settings.
    std::cerr << "pounceo: " << e.what() << " (see --help)\n";
    return 2;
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
