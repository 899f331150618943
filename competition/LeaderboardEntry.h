#pragma once
// One row of the top scores as read from the server.
#include <cstdint>
#include <optional>
#include <string>

class LeaderboardEntry {
 public:
  LeaderboardEntry(std::string name, int32_t score, std::optional<std::string> userId = std::nullopt)
      : Name(std::move(name)), Score(score), UserId(std::move(userId)) {}

  // Read-only after construction.
  const std::string Name;
  const int32_t Score;
  // Present only on the row of the player named in the query.
  const std::optional<std::string> UserId;
};
