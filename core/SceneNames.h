#pragma once
// Names of the game's two scenes: the menu, where the app opens, and the round, shared by every game.
namespace scenenames {
inline constexpr const char* kMenuScene = "MainMenu";
inline constexpr const char* kRoundScene = "Scene1";
}  // namespace scenenames
