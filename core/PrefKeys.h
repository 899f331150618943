#pragma once
// Keys of the preferences store.
namespace prefkeys {
inline constexpr const char* kCoins = "coins";
inline constexpr const char* kVibration = "vibration";
inline constexpr const char* kFirstTourCompleted = "firstTourCompleted";
inline constexpr const char* kFirstOpenComplete = "firstOpenComplete";
inline constexpr const char* kInstaOpened = "instaOpened";
inline constexpr const char* kRated = "rated";
inline constexpr const char* kPlayedFree = "playedFree";
inline constexpr const char* kRewarded = "rewarded";
inline constexpr const char* kUserId = "user_id";
inline constexpr const char* kUserName = "user_name";
inline constexpr const char* kOpenLeaderBoardFlag = "OpenLeaderBoardFlag";
inline constexpr const char* kGdprConsent = "gdpr_consent";
// The hero's pace: 0 slow, 1 normal, 2 fast; adaptive speed within that band (flag); prey-like
// freezes and hiding (flag, on unless 0).
inline constexpr const char* kHeroSpeed = "heroSpeed";
inline constexpr const char* kAdaptiveSpeed = "adaptiveSpeed";
inline constexpr const char* kPreyPauses = "preyPauses";
// Minutes after which an ordinary round ends by itself: 0 (never), 5, 10 or 15.
inline constexpr const char* kSessionMinutes = "sessionMinutes";
// The owner's sound: effects on unless 0; the music (a game's loop) at 0 to 100 percent, 100
// when absent.
inline constexpr const char* kSoundEffects = "soundEffects";
inline constexpr const char* kMusicVolume = "musicVolume";
// The language chosen in the game: "English" or "Russian"; absent or empty: the system's.
inline constexpr const char* kLanguage = "language";
// The cat whose rounds are recorded: a profile id, 0 before any profile is chosen.
inline constexpr const char* kCurrentCat = "currentCat";
}  // namespace prefkeys

namespace engine {
class PrefsStore;
}

// Adds coins the one way every writer does: only when "coins" exists.
void addCoins(engine::PrefsStore& prefs, int amount);
