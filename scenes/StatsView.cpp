/*
 * Lays out the stats panel with blank charts and labels, then hands references to them to a
 * StatsScreen, which fills them. The StatsScreen and the StatsView sit on the panel's own object,
 * above the parts they refer to. Each position is relative to the centre of the parent node with y
 * down, so a chart can be moved as a whole by its node alone.
 */
#include "scenes/StatsView.h"

#include <string>

#include "engine/App.h"
#include "engine/Localization.h"
#include "engine/Ui.h"
#include "menu/StatsScreen.h"
#include "scenes/UiBuild.h"

namespace scenes {

namespace {

using engine::GameObject;
using engine::Vec2;

constexpr engine::Color kDeepBlue{24, 58, 150, 255};
constexpr engine::Color kGreen{46, 170, 110, 255};
constexpr engine::Color kAxis{16, 32, 72, 255};
constexpr engine::Color kGrid{16, 32, 72, 40};

// A thin line of the charts, which takes no touches.
void line(GameObject* parent, const std::string& name, Vec2 pos, Vec2 size, engine::Color color) {
  addPanel(makeNode(parent, name, pos, size), color, 0)->raycastTarget = false;
}

}  // namespace

StatsView& StatsView::build(engine::App& app, GameObject& canvas) {
  GameObject* panel = makeOverlayCard(&canvas, "StatsPanel", {1800, 1000});
  GameObject* card = panel->find("Card");
  engine::UiLabel& title =
      *makeLabel(card, "Title", {0, -430}, {1400, 90}, app.i18n().translate("stats"), 60, palette::kNavy, true);

  // Catches per day: 30 bars over a plot with axes, value marks and dates.
  GameObject* days = makeNode(card, "DayChart", {-390, -40}, {1000, 620});
  addPanel(days, palette::kWhite, 30)->raycastTarget = false;
  makeLocalizedLabel(days, "Caption", {0, -270}, {960, 60}, "stats_per_day", 36, kDeepBlue, true);
  // The plot sits 40 right of the chart's centre to leave room for the value marks: it spans x
  // -380 to 460 and y -200 to 200.
  constexpr Vec2 kPlot{840, 400};
  constexpr float kPlotX = 40;
  GameObject* plot = makeNode(days, "Plot", {kPlotX, 0}, kPlot);
  engine::UiBars& dayBars = *plot->addComponent<engine::UiBars>();
  dayBars.color = palette::kBlue;
  for (int i = 1; i <= 2; ++i)
    line(days, "Grid" + std::to_string(i), {kPlotX, kPlot.y / 2 - kPlot.y * static_cast<float>(i) / 2}, {kPlot.x, 2}, kGrid);
  // Both axes lie just outside the plot, this one at x -384 to -380, so the bars do not cover
  // them.
  line(days, "AxisY", {kPlotX - kPlot.x / 2 - 2, 0}, {4, kPlot.y + 4}, kAxis);
  line(days, "AxisX", {kPlotX, kPlot.y / 2 + 2}, {kPlot.x + 4, 4}, kAxis);
  // Mark 0 is at the foot of the plot and mark 2 at its top. std::ref makes the array hold
  // references; returning the label itself would copy it.
  const auto dayAxis = makeEach<3>([&](int i) {
    return std::ref(*makeLabel(days, "Mark" + std::to_string(i),
                               {kPlotX - kPlot.x / 2 - 50, kPlot.y / 2 - kPlot.y * static_cast<float>(i) / 2}, {80, 40},
                               "0", 28, kAxis, false, engine::UiLabel::Align::Right));
  });
  // 840 over 30 days gives 28 for each day.
  const float slot = kPlot.x / CatRecords::kDays;
  // One entry per date mark: with a larger kDateMarks the entries left out would be 0, the first
  // day.
  const int dateDays[StatsScreen::kDateMarks] = {0, 7, 14, 21, CatRecords::kDays - 1};
  const auto dayDates = makeEach<StatsScreen::kDateMarks>([&](int i) {
    // The half slot centres the date under its bar: day 7 gives -380 + 28 * 7.5 = -170.
    const float x = kPlotX - kPlot.x / 2 + slot * (static_cast<float>(dateDays[i]) + 0.5f);
    // The last date ("today") ends at the plot's right edge.
    const bool last = i == StatsScreen::kDateMarks - 1;
    // Centred under its bar at x 446, the last 200 wide box would end at 546, beyond the chart's
    // edge at 500; ending it at 460 keeps it inside.
    return std::ref(*makeLabel(days, "Date" + std::to_string(i), {last ? kPlotX + kPlot.x / 2 - 100 : x, kPlot.y / 2 + 40},
                               {200, 40}, "", 28, kAxis, false,
                               last ? engine::UiLabel::Align::Right : engine::UiLabel::Align::Center));
  });
  engine::UiLabel& empty = *makeLocalizedLabel(days, "Empty", {kPlotX, 0}, {700, 80}, "stats_none", 48, kDeepBlue, true);

  // Catches per game: one horizontal bar per game.
  GameObject* games = makeNode(card, "GameChart", {520, -40}, {700, 620});
  addPanel(games, palette::kWhite, 30)->raycastTarget = false;
  makeLocalizedLabel(games, "Caption", {0, -270}, {660, 60}, "stats_per_game", 36, kDeepBlue, true);
  // Covers seven rows of 66, from y -221 to 241. The numbers are written out, so a change of
  // kPitch or kGames must be repeated here.
  line(games, "AxisY", {-58, 10}, {4, 7 * 66.f}, kAxis);
  // The bars' element spans the rows' bar column: 300 wide from x = -50, one 66 px row per game.
  constexpr float kPitch = 66, kFirstRow = -188;
  // kFirstRow is the centre of the first row, so the bars begin half a pitch higher, at y -221,
  // whatever the number of games.
  GameObject* bars = makeNode(games, "Bars", {100, kFirstRow - kPitch / 2 + kPitch * StatsScreen::kGames / 2},
                              {300, kPitch * StatsScreen::kGames});
  engine::UiBars& gameBars = *bars->addComponent<engine::UiBars>();
  gameBars.color = kGreen;
  const auto rows = makeEach<StatsScreen::kGames>([&](int i) {
    GameObject* row = makeNode(games, "Row" + std::to_string(i), {0, kFirstRow + kPitch * static_cast<float>(i)}, {660, 56});
    // The name ends at x -70, left of the axis, and the value starts at 270, 20 clear of the bars'
    // right end.
    engine::UiLabel* name =
        makeLabel(row, "Name", {-205, 0}, {270, 56}, "", 28, palette::kNavy, true, engine::UiLabel::Align::Right);
    engine::UiLabel* value = makeLabel(row, "Value", {310, 0}, {80, 56}, "", 30, kAxis, true, engine::UiLabel::Align::Left);
    // Rows start hidden, as their labels are still blank.
    row->setActive(false);
    return StatsScreen::GameRow{*row, *name, *value};
  });

  // The summary.
  GameObject* summary = makeNode(card, "Summary", {0, 380}, {1700, 190});
  addPanel(summary, palette::kWhite, 30)->raycastTarget = false;
  engine::UiLabel& total = *makeLabel(summary, "Total", {0, -55}, {1600, 56}, "", 40, palette::kNavy, true);
  engine::UiLabel& favourite = *makeLabel(summary, "Favourite", {0, 0}, {1600, 56}, "", 40, palette::kNavy);
  engine::UiLabel& best = *makeLabel(summary, "Best", {0, 55}, {1600, 56}, "", 40, palette::kNavy);

  // The parts go by position and several are UiLabels, so two swapped labels would still compile:
  // keep the order of StatsScreen::Parts.
  auto* screen = panel->addComponent<StatsScreen>(
      StatsScreen::Parts{title, dayBars, dayAxis, dayDates, empty, rows, gameBars, total, favourite, best});
  // The same pitch that placed the rows, so that bars and names stay level.
  screen->gameRowPitch = kPitch;
  return *panel->addComponent<StatsView>(*screen);
}

}  // namespace scenes
