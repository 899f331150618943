/*
 * Fills one leaderboard row: the rank selects a badge colour or hides the badge, and the three
 * labels are overwritten. The badge colours are parsed from text on each call, and a failed parse
 * gives a fully transparent colour instead of an error.
 */
#include "competition/LeaderboardEntryUI.h"

#include "engine/Ui.h"

namespace {
int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace

engine::Color LeaderboardEntryUI::GetColorFromHex(const std::string& hex) {
  if (hex.size() != 7 || hex[0] != '#') return engine::Color{0, 0, 0, 0};
  uint8_t channel[3];
  for (int i = 0; i < 3; ++i) {
    // For "#FFDE00" the digit pairs start at indexes 1, 3 and 5: FF gives 15 * 16 + 15 = 255, DE
    // gives 222 and 00 gives 0.
    const int hi = hexDigit(hex[1 + 2 * i]);
    const int lo = hexDigit(hex[2 + 2 * i]);
    if (hi < 0 || lo < 0) return engine::Color{0, 0, 0, 0};
    channel[i] = static_cast<uint8_t>(hi * 16 + lo);
  }
  return engine::Color{channel[0], channel[1], channel[2], 255};
}

void LeaderboardEntryUI::SetData(int rank, const std::string& name, int score) {
  const char* badge = rank == 1 ? kGold : rank == 2 ? kSilver : rank == 3 ? kBronze : nullptr;
  if (badge) {
    parts_.rankBackgroundColor.color = GetColorFromHex(badge);
    parts_.rankBackgroundColor.gameObject().setActive(true);
  } else if (rank != -1) {
    // Rank -1 takes neither branch, so the badge keeps whatever state it had.
    parts_.rankBackgroundColor.gameObject().setActive(false);
  }
  parts_.rankText.setText(rank == -1 ? "..." : std::to_string(rank));
  parts_.nameText.setText(name);
  parts_.scoreText.setText(std::to_string(score));
}
