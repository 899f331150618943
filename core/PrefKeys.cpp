#include "core/PrefKeys.h"

#include <algorithm>
#include <cstdint>

#include "engine/Prefs.h"

void addCoins(engine::PrefsStore& prefs, int amount) {
  if (!prefs.has(prefkeys::kCoins)) return;
  // Saturate instead of wrapping: a balance never turns negative by overflow.
  const long long sum = static_cast<long long>(prefs.getInt(prefkeys::kCoins, 0)) + amount;
  prefs.setInt(prefkeys::kCoins, static_cast<int>(std::clamp<long long>(sum, INT32_MIN, INT32_MAX)));
}
