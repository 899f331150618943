#pragma once
// The stats screen of one cat: a bar chart of catches per day over the last 30 days, a bar chart
// of catches per game, and a summary (total catches, favourite game, best round). The figures
// come from SQL when the screen is shown; its bars and labels are ordinary UI objects made once
// by the scene, so a frame of the open screen only draws them.
#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "engine/Object.h"
#include "engine/Ui.h"
#include "core/CatRecords.h"

class StatsScreen : public engine::Component {
  POUNCEO_COMPONENT(StatsScreen)
 public:
  static constexpr int kGames = 7;
  static constexpr int kDateMarks = 5;

  // The game chart's row of labels for one game.
  struct GameRow {
    engine::GameObject& row;
    engine::UiLabel& name;
    engine::UiLabel& value;
  };
  // The labels and charts the screen fills, made with it.
  struct Parts {
    engine::UiLabel& title;
    // The day chart: its plot area with one bar per day standing on its bottom edge (one draw for
    // all), the value marks of the vertical axis (0, half, top) and dates under some days.
    engine::UiBars& dayBars;
    std::array<std::reference_wrapper<engine::UiLabel>, 3> dayAxis;
    std::array<std::reference_wrapper<engine::UiLabel>, kDateMarks> dayDates;
    engine::UiLabel& empty;  // shown while the cat has no rounds
    // The game chart: one row per game, most catches first, and their bars in one element whose
    // height holds the rows (bar i at row i's height).
    std::array<GameRow, kGames> games;
    engine::UiBars& gameBars;
    engine::UiLabel& total;
    engine::UiLabel& favourite;
    engine::UiLabel& best;
  };

  explicit StatsScreen(const Parts& parts) : parts_(parts) {}

  float gameRowPitch = 66;
  float gameBarHeight = 36;

  // Reads the cat's figures and lays the charts out; `catName` heads the screen.
  void show(int64_t cat, const std::string& catName);
  const CatStats& figures() const { return stats_; }
  // The top of the day chart's axis for a largest value: 2, 4 or 10 times a power of ten.
  static int axisTop(int largest);
  // A game's name as the screen shows it: a weekly game by its stored title when known.
  static std::string gameTitle(engine::App& app, const std::string& game, const std::string& title = {});
  // The rows of the game chart: the leading games, and past the last row one for all the others,
  // so the chart holds every catch the total counts.
  static std::vector<CatStats::Game> chartRows(const std::vector<CatStats::Game>& games, size_t rows);

 private:
  Parts parts_;
  CatStats stats_;
};
