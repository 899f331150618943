/*
 * Turns one cat's stored records into the statistics screen: bars per day, bars per game, and
 * lines for the total, the favourite and the best round. show() reads the clock and the UTC offset
 * once, so the figures and the date labels rest on the same moment. It then rewrites the labels
 * and rebuilds both bar lists, with chartRows() fitting the games to the rows at hand, axisTop()
 * choosing the day scale and gameTitle() naming the games.
 */
#include "menu/StatsScreen.h"

#include <algorithm>
#include <chrono>
#include <ctime>

#include "engine/App.h"
#include "engine/Localization.h"
#include "services/Services.h"

namespace {

// A local date under the day chart: month/day in English, day.month otherwise.
std::string dateText(engine::App& app, int64_t localDay) {
  // The day number is already local, so it is read back as UTC to avoid shifting it twice. Day 31
  // is 1 February 1970: "2/1" in English, "1.02" otherwise.
  const std::time_t t = static_cast<std::time_t>(localDay * 86400);
  std::tm tm{};
  gmtime_r(&t, &tm);
  const std::string d = std::to_string(tm.tm_mday);
  const std::string m = std::to_string(tm.tm_mon + 1);
  if (app.i18n().language() == "English") return m + "/" + d;
  return d + "." + (m.size() < 2 ? "0" + m : m);
}

int64_t localDayOf(int64_t seconds, int offset) {
  const int64_t t = seconds + offset;
  // Division rounds toward zero, so a negative remainder takes one more day off: -1 second belongs
  // to day -1, not 0. With an offset of 7200, second 82800 becomes 90000 and falls on day 1.
  return t / 86400 - (t % 86400 < 0 ? 1 : 0);
}

}  // namespace

std::vector<CatStats::Game> StatsScreen::chartRows(const std::vector<CatStats::Game>& games, size_t rows) {
  // The test for 0 rows also keeps rows - 1 below from wrapping round.
  if (games.size() <= rows || rows == 0) return games;
  // With 12 games and 5 rows, the first 4 stay and the other 8 are summed into the fifth. The
  // order is kept as given, so the leading games must come first.
  std::vector<CatStats::Game> out(games.begin(), games.begin() + static_cast<std::ptrdiff_t>(rows - 1));
  CatStats::Game others;
  for (size_t i = rows - 1; i < games.size(); ++i) {
    others.catches += games[i].catches;
    others.rounds += games[i].rounds;
  }
  out.push_back(others);  // an empty game name: "other games"
  return out;
}

// Finds the smallest 2, 4 or 10 times a power of ten that holds the value: 7 gives 10, 13 gives
// 20, 41 gives 100. These tops are even, so the middle mark is a whole number.
int StatsScreen::axisTop(int largest) {
  long long scale = 1;
  while (true) {
    for (int f : {2, 4, 10})
      if (largest <= f * scale) return static_cast<int>(f * scale);
    if (scale > 100000000) return static_cast<int>(10 * scale);
    scale *= 10;
  }
}

// Tries the stored title, the text after "weekly:", the translated names, and at last the raw game
// name.
std::string StatsScreen::gameTitle(engine::App& app, const std::string& game, const std::string& title) {
  if (!title.empty()) return title;
  if (game.rfind("weekly:", 0) == 0) return game.substr(7);
  if (game == "competition") return app.i18n().translate("competition");
  if (app.i18n().hasTranslation("game_" + game)) return app.i18n().translate("game_" + game);
  return game;
}

void StatsScreen::show(int64_t cat, const std::string& catName) {
  engine::App& a = app();
  auto& device = services::device(a);
  const int64_t now = std::chrono::duration_cast<std::chrono::seconds>(device.now().time_since_epoch()).count();
  const int offset = device.utcOffsetSeconds();
  stats_ = CatRecords(a.prefs(), a.log()).stats(cat, now, offset);
  auto& i18n = a.i18n();
  Parts& p = parts_;

  p.title.setText(i18n.translate("stats") + ": " + catName);

  // Days: bars scaled to the axis top, standing on the plot's bottom edge.
  int largest = 0;
  for (int v : stats_.perDay) largest = std::max(largest, v);
  // At least 1, so a cat without catches gets an axis of 0, 1, 2 and no division by zero.
  const int top = axisTop(std::max(largest, 1));
  const engine::Vec2 plot = p.dayBars.gameObject().transform().size;
  const float slot = plot.x / CatRecords::kDays;
  p.dayBars.bars.clear();
  for (size_t i = 0; i < stats_.perDay.size(); ++i) {
    if (stats_.perDay[i] <= 0) continue;
    const float h = plot.y * static_cast<float>(stats_.perDay[i]) / static_cast<float>(top);
    // y runs downward, so a bar starts at plot.y - h: with a height of 200 and a top of 10, 5
    // catches give h = 100 and y = 100. Each bar leaves 4 units free on both sides of its slot.
    p.dayBars.bars.push_back({slot * static_cast<float>(i) + 4, plot.y - h, slot - 8, h});
  }
  const int marks[3] = {0, top / 2, top};
  for (size_t i = 0; i < p.dayAxis.size(); ++i) p.dayAxis[i].get().setText(std::to_string(marks[i]));
  const int64_t today = localDayOf(now, offset);
  const int dayOf[kDateMarks] = {0, 7, 14, 21, CatRecords::kDays - 1};
  for (int i = 0; i < kDateMarks; ++i) {
    // dayOf counts from the oldest day shown, so the last mark, kDays - 1, lands on today and gets
    // a word instead of a date.
    const int64_t day = today - (CatRecords::kDays - 1) + dayOf[i];
    p.dayDates[static_cast<size_t>(i)].get().setText(i == kDateMarks - 1 ? i18n.translate("stats_today") : dateText(a, day));
  }

  // Games: bars as a share of the largest row.
  const std::vector<CatStats::Game> chart = chartRows(stats_.perGame, p.games.size());
  // Starts at 1 to keep the width division valid. The whole chart is searched because the summed
  // last row can exceed the first.
  int lead = 1;
  for (const CatStats::Game& g : chart) lead = std::max(lead, g.catches);
  p.gameBars.bars.clear();
  const float full = p.gameBars.gameObject().transform().size.x;
  for (size_t i = 0; i < p.games.size(); ++i) {
    GameRow& row = p.games[i];
    const bool used = i < chart.size();
    row.row.setActive(used);
    if (!used) continue;
    const CatStats::Game& g = chart[i];
    row.name.setText(g.game.empty() ? i18n.translate("stats_other") : gameTitle(a, g.game, g.title));
    row.value.setText(std::to_string(g.catches));
    // A game with few or no catches still gets a bar 4 units wide.
    const float w = std::max(4.f, full * static_cast<float>(g.catches) / static_cast<float>(lead));
    p.gameBars.bars.push_back({0, gameRowPitch * static_cast<float>(i) + (gameRowPitch - gameBarHeight) / 2, w, gameBarHeight});
  }

  p.total.setText(i18n.translate("stats_total") + ": " + std::to_string(stats_.totalCatches) + "    " +
                  i18n.translate("stats_rounds") + ": " + std::to_string(stats_.rounds));
  // The first entry of the full list, not of the shortened chart.
  p.favourite.setText(i18n.translate("stats_favourite") + ": " +
                      (stats_.perGame.empty() ? std::string("-")
                                              : gameTitle(a, stats_.perGame.front().game, stats_.perGame.front().title)));
  std::string best = i18n.translate("stats_best") + ": ";
  if (stats_.best) {
    const int64_t day = localDayOf(stats_.best->start, offset);
    best += std::to_string(stats_.best->catches) + " (" + gameTitle(a, stats_.best->game, stats_.bestTitle) + ", " + dateText(a, day) + ")";
  } else {
    best += "-";
  }
  p.best.setText(best);
  // Depends on rounds, not catches: a cat that played without catching anything does not get the
  // empty notice.
  p.empty.gameObject().setActive(stats_.rounds == 0);
}
