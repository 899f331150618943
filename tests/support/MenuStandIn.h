#pragma once
// A menu controller without the menu scene, for tests of what only calls it or of its ad
// start-up: bare stand-ins for every object it refers to, as children of its own object named
// for what they stand in for ("Coins", "ClearCacheText", "ConsentPrompt", ...).
#include <string>

namespace engine {
class GameObject;
class Scene;
}  // namespace engine
class Script;

namespace testing_support {

// Creates `name` in `scene` with a controller on it; like the menu's, it wakes with its object
// (pass an inactive parent's child or deactivate the object first to keep it asleep).
Script& addStandInScript(engine::Scene& scene, const std::string& name = "Menu");
Script& addStandInScript(engine::GameObject& object);

}  // namespace testing_support
