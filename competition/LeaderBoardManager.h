#pragma once
#include "engine/Object.h"

// Marks the leaderboard panel; it carries no behaviour.
class LeaderBoardManager : public engine::Component {
  POUNCEO_COMPONENT(LeaderBoardManager)
};
