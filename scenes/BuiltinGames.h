#pragma once
// The built-in games: each tile's hero, background and sound.
#include <array>
#include <string_view>

struct BuiltinGame {
  std::string_view name;
  std::string_view titleKey;  // translation name of the tile's caption
  std::string_view hero;
  std::string_view background;
  std::string_view tile;
  std::string_view sound;
  std::string_view catchSound;
};

inline constexpr std::array<BuiltinGame, 6> kBuiltinGames{{
    {"cheese", "game_cheese", "images/hero_cheese.png", "images/bg_cheese.png", "images/tile_cheese.png", "sounds/rustle.wav", "sounds/squeak.wav"},
    {"laser", "game_laser", "images/hero_laser.png", "images/bg_laser.png", "images/tile_laser.png", "sounds/laser_hum.wav", "sounds/zap.wav"},
    {"fish", "game_fish", "images/hero_fish.png", "images/bg_fish.png", "images/tile_fish.png", "sounds/bubbles.wav", "sounds/splash.wav"},
    {"butterfly", "game_butterfly", "images/hero_butterfly.png", "images/bg_butterfly.png", "images/tile_butterfly.png", "sounds/flutter.wav", "sounds/twinkle.wav"},
    {"ladybug", "game_ladybug", "images/hero_ladybug.png", "images/bg_ladybug.png", "images/tile_ladybug.png", "sounds/buzz.wav", "sounds/boing.wav"},
    {"feather", "game_feather", "images/hero_feather.png", "images/bg_feather.png", "images/tile_feather.png", "sounds/swish.wav", "sounds/puff.wav"},
}};

// Every other game's catch sound.
inline constexpr std::string_view kDefaultCatchSound = "sounds/pop.wav";

// The competition game's assets.
inline constexpr BuiltinGame kCompetitionGame{"cheese", "competition", "images/hero_cheese.png", "images/bg_competition.png",
                                              "images/tile_competition.png", "sounds/rustle.wav",
                                              "sounds/squeak.wav"};
