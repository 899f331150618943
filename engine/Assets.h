#pragma once
// The game's own files under the assets folder: images and sounds by relative path,
// shared and decoded on first use.
#include <map>
#include <stdexcept>
#include <string>

#include "engine/Audio.h"
#include "engine/Render.h"

namespace engine {

struct MissingAsset : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class Assets {
 public:
  explicit Assets(std::string root) : root_(std::move(root)) {}
  const std::string& root() const { return root_; }
  std::string path(const std::string& relative) const { return root_ + "/" + relative; }
  // Throws MissingAsset naming the file when it does not exist.
  TexturePtr texture(const std::string& relative);
  SoundClipPtr sound(const std::string& relative);
  void require(const std::string& relative) const;

 private:
  std::string root_;
  std::map<std::string, TexturePtr> textures_;
  std::map<std::string, SoundClipPtr> sounds_;
};

}  // namespace engine
