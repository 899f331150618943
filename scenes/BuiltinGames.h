/*
 * Compile-time asset tables that tie each game's name to its caption key, pictures and sounds. The
 * competition entry stands apart from the array, so a loop over the built-in games does not meet
 * it; it borrows the cheese game's hero and sounds but has its own background and tile.
 */
#pragma once
// The built-in games: each tile's hero, background and sound.
#include <array>
#include <string_view>

// Entries are filled by position and the fields share one type, so swapping two paths still
// compiles. The views point at string literals, which live as long as the program.
struct BuiltinGame {
  std::string_view name;
  std::string_view titleKey;  // translation name of the tile's caption
  std::string_view hero;
  std::string_view background;
  std::string_view tile;
  std::string_view sound;
  std::string_view catchSound;
};

// The size is written out: a new game needs both a row and a higher count.
inline constexpr std::array<BuiltinGame, 6> kBuiltinGames{{
    {"cheese", "game_cheese", "images/hero_cheese.webp", "images/bg_cheese.webp", "images/tile_cheese.webp", "sounds/rustle.ogg", "sounds/squeak.ogg"},
    {"laser", "game_laser", "images/hero_laser.webp", "images/bg_laser.webp", "images/tile_laser.webp", "sounds/laser_hum.ogg", "sounds/zap.ogg"},
    {"fish", "game_fish", "images/hero_fish.webp", "images/bg_fish.webp", "images/tile_fish.webp", "sounds/bubbles.ogg", "sounds/splash.ogg"},
    {"butterfly", "game_butterfly", "images/hero_butterfly.webp", "images/bg_butterfly.webp", "images/tile_butterfly.webp", "sounds/flutter.ogg", "sounds/twinkle.ogg"},
    {"ladybug", "game_ladybug", "images/hero_ladybug.webp", "images/bg_ladybug.webp", "images/tile_ladybug.webp", "sounds/buzz.ogg", "sounds/boing.ogg"},
    {"feather", "game_feather", "images/hero_feather.webp", "images/bg_feather.webp", "images/tile_feather.webp", "sounds/swish.ogg", "sounds/puff.ogg"},
}};

// Every other game's catch sound.
inline constexpr std::string_view kDefaultCatchSound = "sounds/pop.ogg";

// The competition game's assets.
inline constexpr BuiltinGame kCompetitionGame{"cheese", "competition", "images/hero_cheese.webp", "images/bg_competition.webp",
                                              "images/tile_competition.webp", "sounds/rustle.ogg",
                                              "sounds/squeak.ogg"};
