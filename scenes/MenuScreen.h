#pragma once
// The menu scene "MainMenu": every object, component and control binding of the menu, built by
// one screen that keeps what it made.
#include "engine/Object.h"

namespace engine {
class App;
class Scene;
}  // namespace engine
class QuitPrompt;
class Script;
class StorageNotice;

namespace scenes {

class CompetitionPanel;
class WeeklyList;

// Sits on the menu controller's object, so it lives exactly as long as the menu scene.
class MenuScreen : public engine::Component {
  POUNCEO_COMPONENT(MenuScreen)
 public:
  // Builds the whole menu into `scene` and wakes its controller.
  static MenuScreen& build(engine::App& app, engine::Scene& scene);

  Script& script() const { return *script_; }
  QuitPrompt& quitPrompt() const { return *quitPrompt_; }
  StorageNotice& storageNotice() const { return *storageNotice_; }
  CompetitionPanel& competitionPanel() const { return *competitionPanel_; }
  WeeklyList& weeklyList() const { return *weeklyList_; }

 private:
  // Set by build before the menu's first frame, so never empty once a control can be used. The
  // controller is made last, from everything the builders made; controls built before it reach
  // it through script().
  Script* script_ = nullptr;
  QuitPrompt* quitPrompt_ = nullptr;
  StorageNotice* storageNotice_ = nullptr;
  CompetitionPanel* competitionPanel_ = nullptr;
  WeeklyList* weeklyList_ = nullptr;
};

void buildMenuScene(engine::App& app, engine::Scene& scene);

}  // namespace scenes
