#pragma once
// The stats screen of the menu: a closed full-screen panel "StatsPanel" on the menu's canvas
// whose card holds the day chart, the game chart and the summary that StatsScreen fills. The view
// lives on the panel's object and keeps the screen it made.
#include "engine/Object.h"

class StatsScreen;

namespace scenes {

class StatsView : public engine::Component {
  POUNCEO_COMPONENT(StatsView)
 public:
  explicit StatsView(StatsScreen& screen) : screen_(screen) {}
  // Builds the panel on `canvas`, closed.
  static StatsView& build(engine::App& app, engine::GameObject& canvas);

  StatsScreen& screen() const { return screen_; }

 private:
  StatsScreen& screen_;
};

}  // namespace scenes
