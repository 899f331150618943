#pragma once
// Turns a template loaded from an asset package into an instantiable object template:
// a root object with a sprite, its frame animation, an optional circle collider, and the
// package's named components made by factories the game registers.
#include <functional>
#include <map>
#include <memory>
#include <string>

#include "engine/Object.h"
#include "engine/Package.h"
#include "engine/Render.h"

namespace engine {

class App;

// Images of one package component, decoded into textures, by field name.
using PackageImages = std::map<std::string, TexturePtr>;

class PackageComponentFactories {
 public:
  using Factory = std::function<void(GameObject& root, const PackageImages& images)>;
  void add(const std::string& type, Factory f) { factories_[type] = std::move(f); }
  const Factory* find(const std::string& type) const {
    auto it = factories_.find(type);
    return it == factories_.end() ? nullptr : &it->second;
  }

 private:
  std::map<std::string, Factory> factories_;
};

// World units per reference pixel of a package sprite (the round's camera shows 1080 px as 10.8 units).
inline constexpr float kPackageUnitsPerPixel = 0.01f;

// Makes the object template. Components of unknown types are skipped with a warning.
std::shared_ptr<ObjectTemplate> makeObjectTemplate(App& app, const PackageTemplate& tmpl);

}  // namespace engine
