#pragma once
// The game's own files: every read goes through an AssetSource, a stream (SDL_RWops) per file
// by relative path. The same code reads a folder on desktop, the APK's assets on Android
// (SDL_RWFromFile with a relative name reads them there) and a packed zip archive.
// Assets shares images and sounds. Images decode when first drawn; sounds start decoding on the
// audio system's worker when first asked for, so they are ready by the time they play. A sound
// the assets' sound bank holds comes from the bank, any other from its own file.
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "engine/Audio.h"
#include "engine/Render.h"

struct SDL_RWops;

namespace engine {

class SoundBank;

struct MissingAsset : std::runtime_error {
  using std::runtime_error::runtime_error;
};

class AssetSource {
 public:
  virtual ~AssetSource() = default;
  // A stream over the file, or nullptr when it is not there. The caller closes it.
  // Safe to call from worker threads.
  virtual SDL_RWops* open(const std::string& relative) const = 0;
  // The file as named in messages: its path, or archive and entry.
  virtual std::string describe(const std::string& relative) const = 0;

  bool exists(const std::string& relative) const;
  // The whole file; nullopt when it is missing, unreadable or longer than maxBytes.
  std::optional<std::string> read(const std::string& relative, size_t maxBytes = 16u << 20) const;
  // The file stored brotli-compressed, decompressed; nullopt when it is missing or does not
  // decompress to at most maxBytes, with the reason in `why` when given.
  std::optional<std::string> readCompressed(const std::string& relative, std::string* why = nullptr,
                                            size_t maxBytes = 16u << 20) const;
};

// Reads a stream to its end and closes it; nullopt when there is none or it is longer than
// maxBytes.
std::optional<std::string> readStream(SDL_RWops* rw, size_t maxBytes);

// Decompresses a whole brotli stream; nullopt when it is not one (or is cut short) or would
// grow past maxBytes.
std::optional<std::string> brotliDecompress(std::string_view packed, size_t maxBytes);
using AssetSourcePtr = std::shared_ptr<const AssetSource>;

// Files under a folder. An empty root names files relative to the platform's own asset
// place: the working folder on desktop, the APK's assets on Android.
AssetSourcePtr folderAssets(std::string root);
// Entries of a zip archive, read into memory. Throws MissingAsset when it cannot be opened.
AssetSourcePtr archiveAssets(const std::string& zipPath);
// An archive when the location names a .zip file, else a folder.
AssetSourcePtr openAssets(const std::string& location);
// Where the program reads its assets unless told otherwise: POUNCEO_ASSETS_DIR from the
// environment, else the build's default (empty on Android: the APK's assets).
std::string defaultAssetsLocation();

class Assets {
 public:
  explicit Assets(AssetSourcePtr source) : source_(std::move(source)) {}
  explicit Assets(const std::string& location) : Assets(openAssets(location)) {}
  const AssetSource& source() const { return *source_; }
  const AssetSourcePtr& sourcePtr() const { return source_; }

  // Where sounds asked for start decoding (none: they start when first played).
  void setAudio(AudioSystem* audio) { audio_ = audio; }

  // Throws MissingAsset naming the file when it does not exist.
  TexturePtr texture(const std::string& relative);
  SoundClipPtr sound(const std::string& relative);
  void require(const std::string& relative) const;
  // The file's bytes; throws MissingAsset naming the file when it cannot be read.
  std::string read(const std::string& relative) const;

  // Drops the pixels of every image read from the assets; each decodes again when next drawn.
  void releaseDecodedImages();
  // Drops the decoded pixels and samples of the images and sounds nothing but this cache holds
  // (those a scene that unloaded named) and no channel plays; each decodes again (off the
  // frame) when a scene asks for it.
  void releaseUnused();
  // Frees every decoded sound no channel holds; each decodes again (off the frame) when next
  // asked for or played.
  void releaseDecodedSounds();

 private:
  AssetSourcePtr source_;
  std::map<std::string, TexturePtr> textures_;
  std::map<std::string, SoundClipPtr> sounds_;
  std::shared_ptr<const SoundBank> bank_;         // the built-in sounds (engine/SoundBank.h)
  bool bankLooked_ = false;                      // looked for at the first sound asked for
  AudioSystem* audio_ = nullptr;
};

}  // namespace engine
