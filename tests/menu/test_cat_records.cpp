// Each cat's record: rounds stored by the round scene, the figures of the stats screen, the CSV
// export, and profile names.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/App.h"
#include "engine/Prefs.h"
#include "core/CatRecords.h"
#include "core/GameInfoTransfer.h"
#include "core/PrefKeys.h"
#include "round/RoundRecorder.h"
#include "round/TimerManager.h"
#include "round/mouseScript.h"
#include "scenes/Scenes.h"
#include "tests/support/TestApp.h"

using testing_support::TestApp;
using testing_support::need;

namespace {

// Checks how played rounds become stored records and how records become figures. Some tests play a
// round in the real round scene with a fixed device clock and then read the stats through a new
// CatRecords over the same preferences; others add rounds directly with chosen times. The stats
// take the current time and the zone offset as arguments, so the day counts do not depend on the
// machine's clock. The remaining tests cover cat names and the CSV file.
constexpr int64_t kNow = 1798124400;  // 2026-12-24 15:00:00 UTC
constexpr int64_t kDay = 86400;

// The app must be declared before the records: members are built in order of declaration, and the
// records are constructed from its preferences and log.
struct Records {
  Records() : records(t->prefs(), t->log()) {}
  TestApp t;
  CatRecords records;
  // Stores a round directly, with a fixed longest gap of 1000 ms. Catches come before the length
  // here, but the record itself has them the other way round.
  void add(int64_t cat, const std::string& game, int64_t start, int catches, int64_t lengthMs = 60000) {
    ASSERT_TRUE(records.addRound({cat, game, start, lengthMs, catches, 1000}));
  }
};

std::string readFile(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

// Opens a round of `game` for the current cat, with the device clock at `now`.
struct RecordedRound {
  RecordedRound(TestApp& t, const std::string& game, bool competition = false) : t(t) {
    t.device().clock = std::chrono::system_clock::time_point(std::chrono::seconds(kNow));
    t->registerScene("MainMenu", [](engine::App&, engine::Scene& s) { s.createObject("StubMenu"); });
    t->registerScene("Boot", [game, competition](engine::App& a, engine::Scene& s) {
      auto& info = scenes::ensureGameInfo(a, s);
      scenes::presetBuiltinGame(a, info, game);
      info.isCompetitionGame = competition;
    });
    t->loadSceneNow("Boot");
    t->loadSceneNow("Scene1");
    t.frames(1);
  }
  // A catch at the hero's place, whatever it is doing.
  void catchNow() { ++need<mouseScript>(t->find("Round"), "Round")->score; }
  void seconds(float s) { t.frames(static_cast<int>(s * 60 + 0.5f)); }
  TestApp& t;
};

}  // namespace

TEST(CatRecords, ARoundIsStoredOnceWithItsGameStartLengthCatchesAndLongestGap) {
  TestApp t;
  t->prefs().setInt(prefkeys::kCurrentCat, 2);
  {
    RecordedRound r(t, "fish");
    r.seconds(2);
    r.catchNow();
    r.seconds(5);  // the longest gap
    r.catchNow();
    r.seconds(1);
    r.catchNow();
    r.seconds(3);
    // The end panel closes the record; what follows is not counted.
    need<TimerManager>(t->find("Round"), "Round")->showEndPanel();
    t.frames(2);
    EXPECT_TRUE(need<RoundRecorder>(t->find("Round"), "Round")->stored());
    r.seconds(10);
    t->loadScene("MainMenu");
    t.frames(2);
  }
  CatRecords records(t->prefs(), t->log());
  CatStats s = records.stats(2, kNow, 0);
  EXPECT_EQ(s.rounds, 1) << "stored once";
  EXPECT_EQ(s.totalCatches, 3);
  ASSERT_TRUE(s.best);
  EXPECT_EQ(s.best->game, "fish");
  EXPECT_EQ(s.best->start, kNow);
  EXPECT_NEAR(static_cast<double>(s.best->lengthMs), 11000, 60);
  EXPECT_NEAR(static_cast<double>(s.best->longestGapMs), 5000, 60);
  EXPECT_EQ(s.perDay.back(), 3);
  EXPECT_EQ(records.stats(0, kNow, 0).rounds, 0) << "another cat's record is apart";
}

TEST(CatRecords, TheLongestGapCountsTheStretchAtTheEndOfTheRound) {
  TestApp t;
  {
    RecordedRound r(t, "fish");
    r.seconds(1);
    r.catchNow();
    r.seconds(2);
    r.catchNow();
    r.seconds(4);  // no catch until the end
    need<TimerManager>(t->find("Round"), "Round")->showEndPanel();
    t.frames(2);
  }
  const CatStats s = CatRecords(t->prefs(), t->log()).stats(0, kNow, 0);
  ASSERT_TRUE(s.best);
  EXPECT_NEAR(static_cast<double>(s.best->longestGapMs), 4000, 60);
}

TEST(CatRecords, RoundsLeftFromThePauseMenuAndCompetitionRoundsAreStoredToo) {
  TestApp t;
  {
    RecordedRound r(t, "laser");
    r.seconds(4);
    // Leaving for the menu after 4 s without showing the end panel must still store the round,
    // even with no catch in it.
    t->loadScene("MainMenu");
    t.frames(2);
  }
  {
    RecordedRound r(t, "cheese", true);
    r.catchNow();
    r.seconds(31);  // the countdown ends, the hero goes, the menu loads
  }
  {
    RecordedRound r(t, "fish");  // left at once: not a round
    t->loadScene("MainMenu");
    t.frames(2);
  }
  CatStats s = CatRecords(t->prefs(), t->log()).stats(0, kNow, 0);
  // Two entries, so the fish round left after one frame was not stored. The competition round is
  // filed under "competition" and not under "cheese", and comes first with 1 catch against 0.
  ASSERT_EQ(s.perGame.size(), 2u);
  EXPECT_EQ(s.perGame[0].game, "competition");
  EXPECT_EQ(s.perGame[0].catches, 1);
  EXPECT_EQ(s.perGame[1].game, "laser");
  EXPECT_EQ(s.perGame[1].rounds, 1);
  ASSERT_TRUE(s.best);
  EXPECT_NEAR(static_cast<double>(s.best->lengthMs), 30000, 100) << "a competition round lasts its countdown";
}

TEST(CatRecords, StatsCountLocalDaysOfTheLastThirtyAndEveryGame) {
  Records r;
  const int off = 3 * 3600;  // UTC+3: 15:00 UTC is 18:00 local
  r.add(1, "fish", kNow, 4);
  r.add(1, "fish", kNow - 10 * 3600, 1);           // 08:00 local today
  r.add(1, "laser", kNow - 18 * 3600 - 1, 2);       // 23:59:59 local yesterday
  r.add(1, "laser", kNow - 29 * kDay, 5);           // the oldest day shown
  // 18 hours before kNow is local midnight, so this round falls at the very start of the day 30
  // days ago, one day too old for the chart.
  r.add(1, "cheese", kNow - 30 * kDay - 18 * 3600, 9);  // before the window: in the totals only
  r.add(2, "fish", kNow, 100);                      // another cat
  CatStats s = r.records.stats(1, kNow, off);
  ASSERT_EQ(s.perDay.size(), 30u);
  // Index 29 is today and index 0 is 29 days ago. Today has 4 + 1 = 5 catches, and yesterday has
  // the 2 made one second before midnight.
  EXPECT_EQ(s.perDay[29], 5);
  EXPECT_EQ(s.perDay[28], 2);
  EXPECT_EQ(s.perDay[0], 5);
  int shown = 0;
  for (int v : s.perDay) shown += v;
  // The chart holds 5 + 2 + 5 = 12; the total of 21 also has the 9 from before the window.
  EXPECT_EQ(shown, 12);
  EXPECT_EQ(s.totalCatches, 21);
  EXPECT_EQ(s.rounds, 5);
  ASSERT_EQ(s.perGame.size(), 3u);
  // Games are ordered by catches, most first, and count rounds of any age: cheese 9, laser 2 + 5 =
  // 7, fish 4 + 1 = 5.
  EXPECT_EQ(s.perGame[0].game, "cheese");
  EXPECT_EQ(s.perGame[0].catches, 9);
  EXPECT_EQ(s.perGame[1].game, "laser");
  EXPECT_EQ(s.perGame[1].catches, 7);
  EXPECT_EQ(s.perGame[2].catches, 5);
  ASSERT_TRUE(s.best);
  EXPECT_EQ(s.best->catches, 9);

  CatStats none = r.records.stats(7, kNow, off);
  EXPECT_EQ(none.rounds, 0);
  EXPECT_FALSE(none.best);
  // A cat without rounds still gets 30 days, filled with zeros, so a chart can index them without
  // a check.
  EXPECT_EQ(none.perDay, std::vector<int>(30, 0));
}

TEST(CatRecords, DaysTurnAtLocalMidnightEitherSideOfUtc) {
  // kNow is 15:00 UTC; each round falls on the local day the table gives (29 is today).
  const struct {
    int offsetHours;
    int64_t start;
    int day;
  } cases[] = {
      {3, kNow - 17 * 3600, 29},       // 01:00 local today, 22:00 UTC yesterday
      {3, kNow - 18 * 3600, 29},       // local midnight itself is today
      {3, kNow - 18 * 3600 - 1, 28},   // 23:59:59 local yesterday
      {-5, kNow - 10 * 3600, 29},      // local midnight, 05:00 UTC
      {-5, kNow - 10 * 3600 - 1, 28},  // 23:59:59 local yesterday, 04:59:59 UTC today
      {-5, kNow - 14 * 3600, 28},      // 20:00 local yesterday, 01:00 UTC today
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.offsetHours << " h, " << c.start - kNow << " s");
    Records r;
    r.add(1, "fish", c.start, 1);
    const CatStats s = r.records.stats(1, kNow, c.offsetHours * 3600);
    std::vector<int> want(30, 0);
    want[static_cast<size_t>(c.day)] = 1;
    EXPECT_EQ(s.perDay, want);
  }
}

TEST(CatRecords, TiesGoToTheLatestRoundAndToTheGamesNameOrder) {
  Records r;
  r.add(1, "laser", kNow - 2 * kDay, 7);
  r.add(1, "fish", kNow - kDay, 7);  // the latest of the best rounds
  r.add(1, "cheese", kNow - 3 * kDay, 7);
  const CatStats s = r.records.stats(1, kNow, 0);
  ASSERT_TRUE(s.best);
  EXPECT_EQ(s.best->game, "fish");
  EXPECT_EQ(s.best->start, kNow - kDay);
  ASSERT_EQ(s.perGame.size(), 3u);
  EXPECT_EQ(s.perGame[0].game, "cheese");
  EXPECT_EQ(s.perGame[1].game, "fish");
  EXPECT_EQ(s.perGame[2].game, "laser");
}

TEST(CatRecords, ProfilesKeepCleanNames) {
  Records r;
  EXPECT_EQ(r.records.addCat("   "), 0);
  const int64_t a = r.records.addCat("  Мурка  ");
  const int64_t b = r.records.addCat("Tom");
  ASSERT_GT(a, 0);
  ASSERT_GT(b, a);
  auto cats = r.records.cats();
  ASSERT_EQ(cats.size(), 2u);
  EXPECT_EQ(cats[0].name, "Мурка");
  EXPECT_EQ(r.records.catName(b), std::optional<std::string>("Tom"));
  EXPECT_FALSE(r.records.catName(99));

  const std::pair<std::string, std::string> cases[] = {
      {"Tom\nCat", "Tom Cat"},
      {"Tom\x01\x1f" "Cat", "Tom  Cat"},  // every control character
      {std::string(50, 'a'), std::string(40, 'a')},
      {std::string(39, 'a') + "ж", std::string(39, 'a')},  // a two-byte letter is not split
      {"  x  ", "x"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(cleanName(in, 40), out) << in;
}

TEST(CatRecords, TheExportIsOneCsvLinePerRoundSafeForSpreadsheets) {
  Records r;
  const int64_t cat = r.records.addCat("=HYPERLINK(\"x\"), \"Tom\"");
  r.add(cat, "fish", kNow, 3, 61500);
  r.add(0, "weekly:beetle", kNow - kDay, 1, 999);
  const std::string path = r.t->dataPath("rounds.csv");
  ASSERT_TRUE(r.records.exportCsv(path, "My cat"));
  EXPECT_EQ(readFile(path),
            "cat_id,cat,game,start_utc,length_s,catches,longest_gap_s\n"
            "0,My cat,weekly:beetle,2026-12-23T15:00:00Z,0.999,1,1.000\n"
            "1,\"'=HYPERLINK(\"\"x\"\"), \"\"Tom\"\"\",fish,2026-12-24T15:00:00Z,61.500,3,1.000\n");
  EXPECT_FALSE(std::filesystem::exists(path + ".part"));
  EXPECT_FALSE(r.records.exportCsv(r.t->dataPath("no/such/folder/rounds.csv")));
  EXPECT_TRUE(r.t.logContains("Cat records: cannot write"));
  // A field a spreadsheet would take for a formula starts with a quote mark.
  for (const std::string lead : {"=", "+", "-", "@", "\t"}) EXPECT_EQ(csvField(lead + "1"), "'" + lead + "1") << lead;
  EXPECT_EQ(csvField("a=1"), "a=1");
  EXPECT_EQ(csvField("plain"), "plain");
  EXPECT_EQ(csvField("say \"hi\""), "\"say \"\"hi\"\"\"");
}
