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
    {"cheese", "game_cheese", "images/hero_cheese.png", "images/bg_cheese.png", "images/tile_cheese.png", "sounds/rustle.ogg", "sounds/squeak.ogg"},
    {"laser", "game_laser", "images/hero_laser.png", "images/bg_laser.png", "images/tile_laser.png", "sounds/laser_hum.ogg", "sounds/zap.ogg"},
    {"fish", "game_fish", "images/hero_fish.png", "images/bg_fish.png", "images/tile_fish.png", "sounds/bubbles.ogg", "sounds/splash.ogg"},
    {"butterfly", "game_butterfly", "images/hero_butterfly.png", "images/bg_butterfly.png", "images/tile_butterfly.png", "sounds/flutter.ogg", "sounds/twinkle.ogg"},
    {"ladybug", "game_ladybug", "images/hero_ladybug.png", "images/bg_ladybug.png", "images/tile_ladybug.png", "sounds/buzz.ogg", "sounds/boing.ogg"},
    {"feather", "game_feather", "images/hero_feather.png", "images/bg_feather.png", "images/tile_feather.png", "sounds/swish.ogg", "sounds/puff.ogg"},
}};

// Every other game's catch sound.
inline constexpr std::string_view kDefaultCatchSound = "sounds/pop.ogg";

// The competition game's assets.
inline constexpr BuiltinGame kCompetitionGame{"cheese", "competition", "images/hero_cheese.png", "images/bg_competition.png",
                                              "images/tile_competition.png", "sounds/rustle.ogg",
                                              "sounds/squeak.ogg"};
