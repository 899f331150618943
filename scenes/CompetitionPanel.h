#pragma once
// The menu's competition panel: the entry tile and its offline stand-in (on a layer of the
// menu), and on a canvas of their own above the menu the competition manager, the name panel
// and the leaderboard. The panel sits on that canvas and keeps references to what it built.
#include "engine/Object.h"

namespace engine {
class LocalizedText;
class UiButton;
class UiInputField;
class UiScrollView;
}  // namespace engine
class CompetitionModeManager;
class CompetitionOfflineTile;
class CompetitionSettings;
class Script;
class UserNamePanelController;

namespace scenes {

class CompetitionPanel : public engine::Component {
  POUNCEO_COMPONENT(CompetitionPanel)
 public:
  struct Parts {
    CompetitionModeManager& manager;
    // The competition's assets: the menu layer's own, or the built-in ones on the manager's object.
    CompetitionSettings& settings;
    engine::GameObject& entry;
    CompetitionOfflineTile& offlineTile;
    engine::GameObject& namePanel;
    UserNamePanelController& nameController;
    engine::UiInputField& nameInput;
    engine::UiButton& continueButton;
    engine::LocalizedText& nameStatus;
    engine::GameObject& leaderboard;
    engine::UiScrollView& scrollView;
    engine::GameObject& leaderboardContent;
    engine::GameObject& leaderboardEmpty;
  };
  explicit CompetitionPanel(const Parts& parts) : parts_(parts) {}
  // Builds the tiles under `layer` (the layer's CompetitionSettings, when it has one, are the
  // competition's assets) and the overlays on a canvas of their own; Play starts the round
  // through `script`.
  static CompetitionPanel& build(engine::App& app, engine::GameObject& layer, Script& script);
  const Parts& parts() const { return parts_; }

 private:
  Parts parts_;
};

}  // namespace scenes
