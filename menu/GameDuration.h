#pragma once
#include <cstdint>

// Round length in whole seconds; Infinite is an endless round.
enum class GameDuration : int32_t {
  Sec10 = 10,
  Sec30 = 30,
  Infinite = -1,
};
