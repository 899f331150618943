#pragma once
// The asset package cache as the game uses it: the component that empties it, and the package
// component types that the game's hero templates carry.
#include "engine/Object.h"

namespace engine {
class App;
}

// Empties the whole asset package cache.
class AssetLoader : public engine::Component {
  POUNCEO_COMPONENT(AssetLoader)
 public:
  void ClearPackageCache();
};

namespace catalogue {

// Makes package components of type "LocalGameResources" (image field "background") into
// LocalGameResources components of a hero template's root.
void registerPackageComponents(engine::App& app);

}  // namespace catalogue
