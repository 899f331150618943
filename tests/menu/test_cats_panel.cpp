// The owner's cats panel and the stats screen in the real menu scene.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>

#include "engine/App.h"
#include "engine/Automation.h"
#include "engine/Localization.h"
#include "engine/Prefs.h"
#include "engine/Ui.h"
#include "engine/UiControls.h"
#include "core/CatRecords.h"
#include "menu/CatsPanel.h"
#include "core/PrefKeys.h"
#include "core/SceneNames.h"
#include "menu/StatsScreen.h"
#include "services/StoreReview.h"
#include "tests/support/TestApp.h"

using testing_support::TestApp;
using testing_support::need;

namespace {

// The device clock is pinned here so the date labels are fixed: day 29 of the chart is 12/24, and
// day 0, 29 days earlier, is 11/25.
constexpr int64_t kNow = 1798124400;  // 2026-12-24 15:00:00 UTC

// The constructor prepares prefs, language and clock, and open() loads the scene. Tests store
// rounds and cats through CatRecords between the two, so the panels find them in prefs. The
// lookups below need open() to have run.
struct Menu {
  explicit Menu(const std::string& language = "English") {
    // With these three keys set, start-up shows neither onboarding, nor the shop view that opens
    // by itself, nor the consent question. Any of them would lie over the Cats button.
    t->prefs().setInt(prefkeys::kFirstTourCompleted, 1);
    t->prefs().setInt(prefkeys::kFirstOpenComplete, 1);
    t->prefs().setInt(prefkeys::kGdprConsent, 1);
    t->i18n().setLanguage(language);
    t.device().clock = std::chrono::system_clock::time_point(std::chrono::seconds(kNow));
    t->setService<services::StoreReview>(std::make_shared<services::FakeStoreReview>(t.app()));
  }
  void open() {
    t->loadSceneNow(scenenames::kMenuScene);
    t.frames(2);
  }
  engine::GameObject* obj(const std::string& path) { return t->findPath(path); }
  // A path that finds no object reads as inactive, so a false result alone does not prove that the
  // object exists.
  bool active(const std::string& path) { return obj(path) && obj(path)->activeInHierarchy(); }
  std::string text(const std::string& path) {
    auto* l = obj(path) ? obj(path)->getComponent<engine::UiLabel>() : nullptr;
    return l ? l->text() : "<none>";
  }
  // Presses the middle of the menu through real input for the given number of frames. The Cats
  // button must exist, since both the object and its screen point are dereferenced unchecked.
  void holdCats(int frames) { t.hold(*engine::screenPointOf(t.app(), *obj("Canvas/Main/Cats")), frames); }
  // Replaces the whole field and submits nothing; the name is stored by the click on Add that
  // follows.
  void typeName(const std::string& name) {
    need<engine::UiInputField>(obj("Canvas/CatsPanel/Card/NameInput"), "Canvas/CatsPanel/Card/NameInput")->setText(name);
  }
  CatsPanel* cats() { return obj("Canvas/CatsPanel")->getComponent<CatsPanel>(); }
  StatsScreen* stats() { return obj("Canvas/StatsPanel")->getComponent<StatsScreen>(); }
  bool isOn(const std::string& toggle) { return t.component<engine::UiToggle>("Canvas/CatsPanel/Card/" + toggle)->isOn(); }
  // A reference to the component's own list, not a copy, so bars read after another show() are the
  // new ones.
  const std::vector<engine::Rect>& dayBars() { return t.component<engine::UiBars>("Canvas/StatsPanel/Card/DayChart/Plot")->bars; }
  const std::vector<engine::Rect>& gameBars() { return t.component<engine::UiBars>("Canvas/StatsPanel/Card/GameChart/Bars")->bars; }
  // The day's bar height, 0 when the day has no bar.
  float barHeight(int day) {
    // The plot is 840 px wide for 30 days, which gives 28 px a day: day 29 covers 812 to 840. A
    // bar belongs to the day whose slot holds its left edge, and an edge exactly on a slot border
    // matches no day.
    const float slot = 840.f / 30;
    for (const engine::Rect& b : dayBars())
      if (b.x > slot * day && b.x < slot * (day + 1)) return b.h;
    return 0;
  }
  TestApp t;
};

}  // namespace

// Follows one owner through the panel: opening, adding cats, choosing a cat and a session length,
// visiting the statistics, and finding the choices again in a menu built afresh.
TEST(CatsPanel, OpensOnlyForAHeldPressAndKeepsTheOwnersChoices) {
  Menu m;
  m.open();
  m.t.click("Canvas/Main/Cats");
  // At 60 frames a second this is a third of a second, and the 70 frames below are a little over
  // one second. The hold time the panel asks for lies between the two.
  m.holdCats(20);
  EXPECT_FALSE(m.active("Canvas/CatsPanel")) << "a paw's tap or a short press does nothing";
  m.holdCats(70);
  ASSERT_TRUE(m.active("Canvas/CatsPanel"));
  // The list has a row before any cat is added: "My cat", whose rounds are stored under id 0.
  EXPECT_EQ(m.cats()->rows().size(), 1u);
  EXPECT_EQ(m.text("Canvas/CatsPanel/Card/List/Cat0/Label"), "My cat");
  EXPECT_TRUE(m.isOn("List/Cat0"));
  EXPECT_TRUE(m.isOn("Session/Session_session_off")) << "no session length by default";

  m.typeName("  Мурка ");
  m.t.click("Canvas/CatsPanel/Card/Add");
  m.typeName("Tom");
  m.t.click("Canvas/CatsPanel/Card/Add");
  // A name of spaces is empty once trimmed, so this Add stores nothing. Three rows remain: "My
  // cat", "Мурка" and "Tom".
  m.typeName("   ");
  m.t.click("Canvas/CatsPanel/Card/Add");
  ASSERT_EQ(m.cats()->rows().size(), 3u);
  EXPECT_EQ(m.text("Canvas/CatsPanel/Card/List/Cat1/Label"), "Мурка");
  EXPECT_TRUE(m.isOn("List/Cat2")) << "a new cat becomes the current one";
  // The pref holds the cat's id, not its row number, so the row is looked up first.
  EXPECT_EQ(m.t->prefs().getInt(prefkeys::kCurrentCat, -1), m.cats()->rows()[2].id);
  EXPECT_FALSE(m.active("Canvas/CatsPanel/Card/List/Cat3"));

  m.t.click("Canvas/CatsPanel/Card/List/Cat1");
  EXPECT_EQ(m.t->prefs().getInt(prefkeys::kCurrentCat, -1), m.cats()->rows()[1].id);
  m.t.click("Canvas/CatsPanel/Card/Session/Session_session_10");
  EXPECT_EQ(m.t->prefs().getInt(prefkeys::kSessionMinutes, -1), 10);

  // The menu under the panels is not drawn while they show, and comes back when they close.
  EXPECT_FALSE(m.active("Canvas/Main"));
  EXPECT_FALSE(m.active("Canvas/Top"));
  m.t.click("Canvas/CatsPanel/Card/Stats");
  EXPECT_FALSE(m.active("Canvas/CatsPanel"));
  EXPECT_FALSE(m.active("Canvas/Main"));
  // Closing the statistics leads back to the cats panel they were opened from, so the menu layers
  // stay hidden until that panel is closed as well.
  m.t.click("Canvas/StatsPanel/Card/Close");
  EXPECT_TRUE(m.active("Canvas/CatsPanel"));
  EXPECT_FALSE(m.active("Canvas/Main"));
  m.t.click("Canvas/CatsPanel/Card/Close");
  EXPECT_TRUE(m.active("Canvas/Main"));
  EXPECT_TRUE(m.active("Canvas/Top"));

  // A later menu shows what was stored.
  m.t->loadScene(scenenames::kRoundScene);
  m.t.frames(2);
  // Passing through the round scene makes the menu build new toggles. Their state can then come
  // only from the prefs, not from the clicks above.
  m.open();
  m.holdCats(70);
  EXPECT_TRUE(m.isOn("List/Cat1"));
  EXPECT_TRUE(m.isOn("Session/Session_session_10"));
}

TEST(CatsPanel, SevenNamedCatsFillTheList) {
  Menu m;
  CatRecords records(m.t->prefs(), m.t->log());
  // The names are stored straight through CatRecords before the menu opens, so the panel has to
  // cut the list to kRows by itself.
  for (int i = 0; i < 9; ++i) records.addCat("Cat " + std::to_string(i));
  m.open();
  m.holdCats(70);
  EXPECT_EQ(m.cats()->rows().size(), static_cast<size_t>(CatsPanel::kRows));
  // A full list disables Add, as a further cat would have no row.
  EXPECT_FALSE(m.t.component<engine::UiButton>("Canvas/CatsPanel/Card/Add")->interactable);
}

TEST(CatsPanel, TheExportWritesTheRoundsToTheDataFolder) {
  Menu m;
  // This CatRecords object is gone at the end of the line. The round lives on in prefs, where the
  // panel's export finds it.
  CatRecords(m.t->prefs(), m.t->log()).addRound({0, "fish", kNow, 1000, 2, 500});
  m.open();
  m.holdCats(70);
  m.t.click("Canvas/CatsPanel/Card/Export");
  const std::string path = m.t->dataPath("rounds.csv");
  EXPECT_TRUE(std::filesystem::exists(path));
  EXPECT_EQ(m.text("Canvas/CatsPanel/Card/ExportStatus"), "Saved: " + path);
}

// The five rounds fall on days 29, 28, 27 and 0 for Tom, and on day 29 for "My cat". The last one
// has by far the most catches, so it would upset every figure if the cats were mixed.
TEST(StatsScreen, ChartsAndSummaryFollowTheStoredRounds) {
  Menu m;
  CatRecords records(m.t->prefs(), m.t->log());
  const int64_t tom = records.addCat("Tom");
  const int64_t day = 86400;
  records.addRound({tom, "fish", kNow, 60000, 6, 9000});
  records.addRound({tom, "fish", kNow - day, 60000, 3, 9000});
  records.addRound({tom, "laser", kNow - 2 * day, 60000, 1, 9000});
  records.addRound({tom, "weekly:beetle", kNow - 29 * day, 60000, 4, 9000});
  records.addRound({0, "cheese", kNow, 60000, 50, 9000});
  // The Stats button shows the current cat, and storing a cat through CatRecords does not choose
  // it here, so the pref is set by hand.
  m.t->prefs().setInt(prefkeys::kCurrentCat, static_cast<int>(tom));
  m.open();
  m.holdCats(70);
  m.t.click("Canvas/CatsPanel/Card/Stats");
  ASSERT_TRUE(m.active("Canvas/StatsPanel"));
  EXPECT_EQ(m.text("Canvas/StatsPanel/Card/Title"), "Statistics: Tom");

  // The axis tops out at 10 for a largest day of 6; bars share the plot's 400 px.
  EXPECT_EQ(m.text("Canvas/StatsPanel/Card/DayChart/Mark2"), "10");
  EXPECT_EQ(m.text("Canvas/StatsPanel/Card/DayChart/Mark1"), "5");
  // Height is catches / axis top * 400: 6 of 10 gives 240, 3 gives 120 and 4 gives 160.
  EXPECT_FLOAT_EQ(m.barHeight(29), 240);
  EXPECT_FLOAT_EQ(m.barHeight(28), 120);
  EXPECT_FLOAT_EQ(m.barHeight(0), 160);
  EXPECT_EQ(m.barHeight(10), 0) << "an empty day draws nothing";
  ASSERT_EQ(m.dayBars().size(), 4u);
  // The last bar is today's, and y runs downwards from the top of the plot: 160 + 240 = 400, the
  // bottom edge.
  EXPECT_FLOAT_EQ(m.dayBars().back().y + m.barHeight(29), 400) << "bars stand on the axis";
  EXPECT_EQ(m.text("Canvas/StatsPanel/Card/DayChart/Date4"), "today");
  EXPECT_EQ(m.text("Canvas/StatsPanel/Card/DayChart/Date0"), "11/25");
  EXPECT_FALSE(m.active("Canvas/StatsPanel/Card/DayChart/Empty"));

  EXPECT_EQ(m.text("Canvas/StatsPanel/Card/GameChart/Row0/Name"), "Pond Fish");
  // Both fish rounds count, 6 + 3 = 9. The weekly game has no stored title here, so its row shows
  // the key without the "weekly:" prefix.
  EXPECT_EQ(m.text("Canvas/StatsPanel/Card/GameChart/Row0/Value"), "9");
  EXPECT_EQ(m.text("Canvas/StatsPanel/Card/GameChart/Row1/Name"), "beetle");
  EXPECT_EQ(m.text("Canvas/StatsPanel/Card/GameChart/Row2/Name"), "Laser Dot");
  EXPECT_FALSE(m.active("Canvas/StatsPanel/Card/GameChart/Row3"));
  const auto& gameBars = m.gameBars();
  ASSERT_EQ(gameBars.size(), 3u);
  EXPECT_FLOAT_EQ(gameBars[0].w, 300);
  // The best game takes the full 300 px and the others their share of its catches: 4 of 9 gives
  // about 133 px.
  EXPECT_FLOAT_EQ(gameBars[1].w, 300.f * 4 / 9);
  EXPECT_GT(gameBars[1].y, gameBars[0].y + 36) << "one bar per row";

  // 6 + 3 + 1 + 4 = 14 over four rounds; the 50 catches of "My cat" stay out.
  EXPECT_EQ(m.text("Canvas/StatsPanel/Card/Summary/Total"), "Total catches: 14    Rounds: 4");
  EXPECT_EQ(m.text("Canvas/StatsPanel/Card/Summary/Favourite"), "Favourite game: Pond Fish");
  EXPECT_EQ(m.text("Canvas/StatsPanel/Card/Summary/Best"), "Best round: 6 (Pond Fish, 12/24)");

  // "My cat" has its own figures.
  m.stats()->show(0, "My cat");
  EXPECT_EQ(m.text("Canvas/StatsPanel/Card/Summary/Total"), "Total catches: 50    Rounds: 1");
  // A largest day of 50 is above 40, so the next axis top is 100.
  EXPECT_EQ(m.text("Canvas/StatsPanel/Card/DayChart/Mark2"), "100");
}

TEST(StatsScreen, DatesAreTheDevicesLocalDays) {
  // 22:00 UTC on 12/23 is 01:00 on 12/24 three hours east of UTC.
  Menu m;
  // The offset is in seconds and is set before the screen works out its days.
  m.t.device().utcOffset = 3 * 3600;
  CatRecords(m.t->prefs(), m.t->log()).addRound({0, "fish", kNow - 17 * 3600, 60000, 2, 9000});
  m.open();
  m.holdCats(70);
  m.t.click("Canvas/CatsPanel/Card/Stats");
  EXPECT_EQ(m.text("Canvas/StatsPanel/Card/Summary/Best"), "Best round: 2 (Pond Fish, 12/24)");
  EXPECT_GT(m.barHeight(29), 0) << "today's bar";
  // A count by UTC days would put this round here, on yesterday's bar.
  EXPECT_EQ(m.barHeight(28), 0);
}

TEST(StatsScreen, EveryCatchOfTheTotalIsOnTheGameChartAndWeeklyGamesGoByTitle) {
  Menu m;
  CatRecords records(m.t->prefs(), m.t->log());
  // Nine games for seven rows: the two with the fewest catches share the last one.
  const std::pair<const char*, int> played[] = {{"cheese", 20}, {"fish", 12}, {"weekly:beetle", 9}, {"butterfly", 8},
                                                {"ladybug", 7},  {"feather", 6}, {"competition", 3}, {"weekly:moth", 2},
                                                {"laser", 1}};
  for (const auto& [game, catches] : played) records.addRound({0, game, kNow, 60000, catches, 1000});
  // The title is stored under the full game key, prefix included, and replaces the bare "beetle"
  // on the chart.
  records.setGameTitle("weekly:beetle", "Beetle Hunt");
  m.open();
  m.holdCats(70);
  m.t.click("Canvas/CatsPanel/Card/Stats");
  EXPECT_EQ(m.text("Canvas/StatsPanel/Card/GameChart/Row2/Name"), "Beetle Hunt");
  EXPECT_EQ(m.text("Canvas/StatsPanel/Card/GameChart/Row6/Name"), "Other games");
  // Rows 0 to 5 show 20, 12, 9, 8, 7 and 6 catches. The last row adds up what is left: 3 + 2 + 1 =
  // 6.
  EXPECT_EQ(m.text("Canvas/StatsPanel/Card/GameChart/Row6/Value"), "6");
  int onChart = 0;
  for (int i = 0; i < StatsScreen::kGames; ++i)
    onChart += std::stoi(m.text("Canvas/StatsPanel/Card/GameChart/Row" + std::to_string(i) + "/Value"));
  EXPECT_EQ(onChart, 68);
  EXPECT_EQ(m.text("Canvas/StatsPanel/Card/Summary/Total"), "Total catches: 68    Rounds: 9");
  EXPECT_EQ(m.gameBars().size(), 7u);
  // Up to seven games need no shared row.
  EXPECT_EQ(StatsScreen::chartRows(m.stats()->figures().perGame, 9).size(), 9u);
}

// With no rounds the screen still opens: the day chart shows its notice, the totals are 0 and the
// best round is a dash. Dates are written day first in Russian.
TEST(StatsScreen, RussianTextsAndAnEmptyRecord) {
  Menu m("Russian");
  m.open();
  m.holdCats(70);
  m.t.click("Canvas/CatsPanel/Card/Stats");
  EXPECT_EQ(m.text("Canvas/StatsPanel/Card/Title"), "Статистика: Моя кошка");
  EXPECT_TRUE(m.active("Canvas/StatsPanel/Card/DayChart/Empty"));
  EXPECT_EQ(m.text("Canvas/StatsPanel/Card/DayChart/Empty"), "Пока нет раундов");
  EXPECT_EQ(m.text("Canvas/StatsPanel/Card/DayChart/Date0"), "25.11");
  EXPECT_EQ(m.text("Canvas/StatsPanel/Card/DayChart/Date4"), "сегодня");
  EXPECT_EQ(m.text("Canvas/StatsPanel/Card/Summary/Total"), "Всего поимок: 0    Раундов: 0");
  EXPECT_EQ(m.text("Canvas/StatsPanel/Card/Summary/Best"), "Лучший раунд: -");
  // A largest day of 0 gets the same top as a largest day of 1, so an empty chart still has a
  // scale.
  EXPECT_EQ(m.text("Canvas/StatsPanel/Card/DayChart/Mark2"), "2");
}

TEST(StatsScreen, AxisTopsAreTwoFourOrTenTimesAPowerOfTen) {
  // The top is the smallest 2, 4 or 10 times a power of ten that is not below the largest value. A
  // value equal to a top keeps it (10 stays 10), and one above moves on: 41 passes 40 and gets
  // 100.
  const std::pair<int, int> cases[] = {{1, 2}, {2, 2}, {3, 4}, {5, 10}, {10, 10}, {11, 20}, {39, 40}, {41, 100}, {250, 400}, {999, 1000}};
  for (auto [largest, top] : cases) EXPECT_EQ(StatsScreen::axisTop(largest), top) << largest;
}
