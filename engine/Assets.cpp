#include "engine/Assets.h"

#include <sys/stat.h>

namespace engine {

void Assets::require(const std::string& relative) const {
  struct stat st {};
  const std::string p = path(relative);
  if (stat(p.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) {
    // Art ships rasterized: an SVG name is a source file, not a shipped one.
    const bool svg = relative.size() > 4 && relative.compare(relative.size() - 4, 4, ".svg") == 0;
    throw MissingAsset("missing asset file: " + p + (svg ? " (art ships as PNG: name it .png)" : ""));
  }
}

TexturePtr Assets::texture(const std::string& relative) {
  auto it = textures_.find(relative);
  if (it != textures_.end()) return it->second;
  require(relative);
  auto t = Texture::fromFile(path(relative));
  textures_[relative] = t;
  return t;
}

SoundClipPtr Assets::sound(const std::string& relative) {
  auto it = sounds_.find(relative);
  if (it != sounds_.end()) return it->second;
  require(relative);
  auto s = SoundClip::fromFile(path(relative));
  sounds_[relative] = s;
  return s;
}

}  // namespace engine
