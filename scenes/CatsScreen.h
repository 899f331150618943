#pragma once
// The owner's cats screen of the menu: the panel of cats "CatsPanel", the question asked before a
// cat is removed "CatRemovePanel" and the stats screen the panel opens, all closed full-screen
// panels on the menu's canvas, and the held control on the menu that opens the cats panel. The
// screen lives on the cats panel's object and keeps what it made.
#include "engine/Object.h"

class CatsPanel;

namespace scenes {

class StatsView;

class CatsScreen : public engine::Component {
  POUNCEO_COMPONENT(CatsScreen)
 public:
  struct Parts {
    CatsPanel& panel;
    StatsView& stats;
    engine::GameObject& removePrompt;
  };
  explicit CatsScreen(const Parts& parts) : parts_(parts) {}
  // Builds the panels on `canvas` and the control that opens the cats panel on `entryParent`.
  static CatsScreen& build(engine::App& app, engine::GameObject& canvas, engine::GameObject& entryParent);

  CatsPanel& panel() const { return parts_.panel; }
  StatsView& stats() const { return parts_.stats; }
  engine::GameObject& removePrompt() const { return parts_.removePrompt; }

 private:
  Parts parts_;
};

}  // namespace scenes
