// Feeds arbitrary bytes to the catalogue reader: it must accept or reject, never crash or hang.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "catalogue/CatalogueAddress.h"
#include "catalogue/CatalogueReader.h"

namespace {

// Walks the links the game follows, so a half-built tree would show up under the sanitizers.
void touch(const GameEntity::Data& entry, engine::Log& log) {
  if (!entry.attributes) return;
  const auto& a = *entry.attributes;
  for (const auto* link : {a.gg ? a.gg->data.get() : nullptr, a.bg ? a.bg->data.get() : nullptr}) {
    if (link && link->attributes && link->attributes->formats && link->attributes->formats->thumbnail)
      (void)resolveCatalogueAddress("http://127.0.0.1", link->attributes->formats->thumbnail->url, log);
  }
  if (a.ggPrefabAssetBundle && a.ggPrefabAssetBundle->data && a.ggPrefabAssetBundle->data->attributes)
    (void)resolveCatalogueAddress("http://127.0.0.1", a.ggPrefabAssetBundle->data->attributes->url, log);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static CatalogueReader reader;
  engine::Log log;
  log.setEcho(false);
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto root = reader.read(text, log);
  // Reading a string in place (its spare capacity covers the parser's read-ahead) must agree.
  std::string owned(text);
  owned.reserve(owned.size() + 64);
  const auto inPlace = reader.read(owned, log);
  if (root.has_value() != inPlace.has_value()) __builtin_trap();
  if (root && root->data) {
    for (const auto& entry : *root->data) touch(entry, log);
    // A copied text, and a linked record taken out of the model, keep their storage alive after
    // the model is freed.
    std::optional<GameEntity::Text> kept;
    GameEntity::Owned<GameEntity::Data> linked;
    if (!root->data->empty() && root->data->front().attributes) {
      auto& a = *root->data->front().attributes;
      kept = a.assetName;
      if (a.gg) linked = std::move(a.gg->data);
    }
    root.reset();
    unsigned sum = 0;
    if (kept)
      for (char ch : kept->view()) sum += static_cast<unsigned char>(ch);
    if (linked && linked->attributes && linked->attributes->url)
      for (char ch : linked->attributes->url->view()) sum += static_cast<unsigned char>(ch);
    volatile unsigned sink = sum;
    (void)sink;
  }
  return 0;
}
