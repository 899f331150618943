#pragma once
// The stats screen of one cat: a bar chart of catches per day over the last 30 days, a bar chart
// of catches per game, and a summary (total catches, favourite game, best round). The figures
// come from SQL when the screen is shown; its bars and labels are ordinary UI objects made once
// by the scene, so a frame of the open screen only draws them.
#include <array>
#include <cstdint>

#include "engine/Object.h"
#include "engine/Ui.h"
#include "menu/CatRecords.h"

class StatsScreen : public engine::Component {
  POUNCEO_COMPONENT(StatsScreen)
 public:
  static constexpr int kGames = 7;
  static constexpr int kDateMarks = 5;

  engine::UiLabel* title = nullptr;
  // The day chart: its plot area (bars stand on its bottom edge), one bar per day, the value
  // marks of the vertical axis (0, half, top) and dates under some days.
  engine::GameObject* dayPlot = nullptr;
  std::array<engine::UiImage*, CatRecords::kDays> dayBars{};
  std::array<engine::UiLabel*, 3> dayAxis{};
  std::array<engine::UiLabel*, kDateMarks> dayDates{};
  // The game chart: one row per game, most catches first.
  struct GameRow {
    engine::GameObject* row = nullptr;
    engine::UiLabel* name = nullptr;
    engine::GameObject* barArea = nullptr;
    engine::UiImage* bar = nullptr;
    engine::UiLabel* value = nullptr;
  };
  std::array<GameRow, kGames> games{};
  engine::UiLabel* total = nullptr;
  engine::UiLabel* favourite = nullptr;
  engine::UiLabel* best = nullptr;
  engine::UiLabel* empty = nullptr;  // shown while the cat has no rounds

  // Reads the cat's figures and lays the charts out; `catName` heads the screen.
  void show(int64_t cat, const std::string& catName);
  const CatStats& figures() const { return stats_; }
  // The top of the day chart's axis for a largest value: 2, 4 or 10 times a power of ten.
  static int axisTop(int largest);
  // A game's name as the screen shows it.
  static std::string gameTitle(engine::App& app, const std::string& game);

 private:
  CatStats stats_;
};
