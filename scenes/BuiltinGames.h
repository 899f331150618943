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
    {"cheese", "game_cheese", "images/hero_cheese.svg", "images/bg_cheese.svg", "images/tile_cheese.svg", "sounds/rustle.wav", "sounds/squeak.wav"},
    {"laser", "game_laser", "images/hero_laser.svg", "images/bg_laser.svg", "images/tile_laser.svg", "sounds/laser_hum.wav", "sounds/zap.wav"},
    {"fish", "game_fish", "images/hero_fish.svg", "images/bg_fish.svg", "images/tile_fish.svg", "sounds/bubbles.wav", "sounds/splash.wav"},
    {"butterfly", "game_butterfly", "images/hero_butterfly.svg", "images/bg_butterfly.svg", "images/tile_butterfly.svg", "sounds/flutter.wav", "sounds/twinkle.wav"},
    {"ladybug", "game_ladybug", "images/hero_ladybug.svg", "images/bg_ladybug.svg", "images/tile_ladybug.svg", "sounds/buzz.wav", "sounds/boing.wav"},
    {"feather", "game_feather", "images/hero_feather.svg", "images/bg_feather.svg", "images/tile_feather.svg", "sounds/swish.wav", "sounds/puff.wav"},
}};

// Every other game's catch sound.
inline constexpr std::string_view kDefaultCatchSound = "sounds/pop.wav";

// The competition game's assets.
inline constexpr BuiltinGame kCompetitionGame{"cheese", "competition", "images/hero_cheese.svg", "images/bg_competition.svg",
                                              "images/tile_competition.svg", "sounds/rustle.wav",
                                              "sounds/squeak.wav"};
