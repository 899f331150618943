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
}  // namespace prefkeys

namespace engine {
class PrefsStore;
}

// Adds coins the one way every writer does: only when "coins" exists.
void addCoins(engine::PrefsStore& prefs, int amount);
