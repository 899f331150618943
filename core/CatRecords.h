#pragma once
// Each cat's record: the cat profiles and every round played, in tables of their own beside the
// preferences (same file, same durability). Profile 0 is the cat of an installation that never
// named one. Figures for the stats screen are computed by SQL when asked, never per frame.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace engine {
class PrefsStore;
class Log;
}  // namespace engine

struct RoundRecord {
  int64_t cat = 0;
  std::string game;      // a built-in game's name, "competition", or "weekly:" and the asset's name
  int64_t start = 0;     // seconds since the epoch (UTC)
  int64_t lengthMs = 0;  // game time played
  int catches = 0;
  int64_t longestGapMs = 0;  // the longest stretch without a catch
};

struct CatProfile {
  int64_t id = 0;
  std::string name;
};

struct CatStats {
  // Catches on each of the last 30 local days, oldest first; the last one is today.
  std::vector<int> perDay;
  struct Game {
    std::string game;
    int catches = 0;
    int rounds = 0;
    std::string title;  // a weekly game's title as its list showed it; empty when unknown
  };
  std::vector<Game> perGame;  // most catches first
  int64_t totalCatches = 0;
  int rounds = 0;
  std::optional<RoundRecord> best;  // the round with the most catches (the latest of equals)
  std::string bestTitle;             // the best round's game title, as `Game::title`
};

class CatRecords {
 public:
  static constexpr int kDays = 30;
  static constexpr size_t kMaxNameBytes = 40;

  CatRecords(engine::PrefsStore& prefs, engine::Log& log) : prefs_(prefs), log_(log) {}

  // False when the round could not be stored (the log says why).
  bool addRound(const RoundRecord& r);
  // The new profile's id, or 0 when the name is empty or could not be stored. Names are trimmed
  // and cut to kMaxNameBytes (whole characters).
  int64_t addCat(const std::string& name);
  // The named cats, removed ones left out; profile 0 is never among them.
  std::vector<CatProfile> cats();
  // The stored name, removed cats' included; profile 0 has one only once the owner renamed it.
  std::optional<std::string> catName(int64_t id);
  // False when the name is empty, the cat is unknown or removed, or it could not be stored.
  bool renameCat(int64_t id, const std::string& name);
  // Removes a named cat (never profile 0). Its rounds stay, under its name, when `keepRounds`;
  // otherwise they are deleted with it.
  bool removeCat(int64_t id, bool keepRounds);
  // Remembers the title a game (such as "weekly:beetle") is shown under.
  void setGameTitle(const std::string& game, const std::string& title);
  // `now` in seconds since the epoch and the local offset from UTC decide which day is today.
  CatStats stats(int64_t cat, int64_t now, int utcOffsetSeconds);
  // Every round of every cat, oldest first, as CSV with a header line; profile 0 is named
  // `defaultName` until renamed. False on a write error.
  bool exportCsv(const std::string& path, const std::string& defaultName = {});

 private:
  bool ensureTables();
  engine::PrefsStore& prefs_;
  engine::Log& log_;
};

// A text cut to at most `maxBytes` of UTF-8 without splitting a character, trimmed of spaces.
std::string cleanName(const std::string& name, size_t maxBytes);
// One CSV field: quoted when it holds a comma, quote or line break; a text a spreadsheet would
// run as a formula (starting with = + - @ or a tab) is led by an apostrophe.
std::string csvField(const std::string& text);
