/*
 * Converts a loaded package template into an ObjectTemplate. Textures are created once, up front,
 * and the returned builder shares them between instances while adding a sprite, an animator, a
 * collider and the factory-made components to each root.
 */
#include "engine/TemplateFromPackage.h"

#include "engine/App.h"
#include "engine/Physics.h"

namespace engine {

namespace {
TexturePtr toTexture(const DecodedImage& img) {
  // Four bytes per pixel are required, so 64 x 32 needs 8192. Callers skip the null result, so a
  // bad frame drops out of the animation and a bad component image is missing from its map.
  if (img.width <= 0 || img.height <= 0 || img.rgba.size() < static_cast<size_t>(img.width) * img.height * 4) return nullptr;
  return Texture::fromRgba(img.width, img.height, img.rgba.data(), img.name);
}
}  // namespace

std::shared_ptr<ObjectTemplate> makeObjectTemplate(App& app, const PackageTemplate& tmpl) {
  // Decode into textures once; every instance shares them.
  auto frames = std::make_shared<std::vector<TexturePtr>>();
  for (const auto& f : tmpl.frames)
    if (auto t = toTexture(f)) frames->push_back(std::move(t));
  struct Made {
    std::string type;
    PackageImages images;
  };
  auto components = std::make_shared<std::vector<Made>>();
  for (const auto& c : tmpl.components) {
    Made m{c.type, {}};
    for (const auto& [field, img] : c.images)
      if (auto t = toTexture(img)) m.images[field] = std::move(t);
    components->push_back(std::move(m));
  }
  const float fps = tmpl.fps;
  const Vec2 size{tmpl.width * kPackageUnitsPerPixel, tmpl.height * kPackageUnitsPerPixel};
  const float radius = tmpl.colliderRadius * kPackageUnitsPerPixel;
  App* appPtr = &app;
  // Captures are copies or shared pointers, so tmpl may go away afterwards; the App is held by raw
  // pointer and must outlive the template.
  return std::make_shared<ObjectTemplate>(tmpl.name, [=](GameObject& root) {
    auto* sprite = root.addComponent<SpriteRenderer>();
    sprite->size = size;
    sprite->sortingOrder = 2;
    if (!frames->empty()) sprite->sprite = frames->front();
    if (frames->size() > 1) {
      auto* anim = root.addComponent<FrameAnimator>();
      anim->frames = *frames;
      // A rate of zero or less falls back to 10 frames per second.
      anim->framesPerSecond = fps > 0 ? fps : 10;
      anim->target = sprite;
    }
    if (radius > 0) root.addComponent<CircleCollider2D>()->radius = radius;
    // Looked up at instantiation, so factories registered after the template was made are still
    // found.
    const auto& factories = appPtr->state<PackageComponentFactories>();
    for (const auto& c : *components) {
      if (const auto* f = factories.find(c.type)) (*f)(root, c.images);
      else appPtr->log().warning("Package template " + root.name() + " has a component of unknown type " + c.type);
    }
  });
}

}  // namespace engine
