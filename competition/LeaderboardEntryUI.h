#pragma once
// One leaderboard row: rank (with a badge for the first three), name and score.
#include <string>

#include "engine/Math.h"
#include "engine/Object.h"

namespace engine {
class UiLabel;
class UiImage;
}  // namespace engine

class LeaderboardEntryUI : public engine::Component {
  POUNCEO_COMPONENT(LeaderboardEntryUI)
 public:
  struct Parts {
    engine::UiLabel& rankText;
    engine::UiLabel& nameText;
    engine::UiLabel& scoreText;
    engine::UiImage& rankBackgroundColor;  // the rank badge
  };
  explicit LeaderboardEntryUI(const Parts& parts) : parts_(parts) {}

  // Rank -1 marks the player's row appended after the list: "..." in place of a rank.
  void SetData(int rank, const std::string& name, int score);

  static constexpr const char* kGold = "#FFDE00";
  static constexpr const char* kSilver = "#c9cfcb";
  static constexpr const char* kBronze = "#d3a082";

 private:
  // "#RRGGBB" into an opaque colour; anything else gives the all-zero colour.
  static engine::Color GetColorFromHex(const std::string& hex);

  Parts parts_;
};
