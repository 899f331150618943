#pragma once
// The menu scene "MainMenu": every object, component and control binding of the menu.
namespace engine {
class App;
class Scene;
}  // namespace engine

namespace scenes {

void buildMenuScene(engine::App& app, engine::Scene& scene);

}  // namespace scenes
