#pragma once
// Activates the analytics SDK once per process, before the first scene loads.
namespace engine {
class App;
}

class AnalyticsActivator {
 public:
  static void Activate(engine::App& app);
  static bool IsFirstLaunch() { return true; }
  // Registers Activate with the app's once-per-process load hook.
  static void registerWith(engine::App& app);
};
