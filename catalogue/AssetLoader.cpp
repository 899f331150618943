/*
 * Empties the asset package cache, logging a warning when part of it stays, and registers the
 * factory that builds a component on a template's root from a package's images.
 */
#include "catalogue/AssetLoader.h"

#include "engine/App.h"
#include "engine/PackageCache.h"
#include "engine/TemplateFromPackage.h"
#include "core/LocalGameResources.h"

void AssetLoader::ClearPackageCache() {
  if (!app().packages().clear()) app().log().warning("Some asset packages could not be deleted from the cache");
}

namespace catalogue {

void registerPackageComponents(engine::App& app) {
  app.state<engine::PackageComponentFactories>().add(
      "LocalGameResources", [](engine::GameObject& root, const engine::PackageImages& images) {
        auto* resources = root.addComponent<LocalGameResources>();
        // Without a "background" image the component is still added, its field left as
        // constructed.
        if (auto it = images.find("background"); it != images.end()) resources->background = it->second;
      });
}

}  // namespace catalogue
