#pragma once
// Asset packages: one zip archive holding "manifest.json" and the PNG images of its object
// templates. Entries are only ever read into memory, never extracted to a path.
//
// manifest.json:
//   {"format": 1, "templates": [ {"name": "beetle",
//       "sprite": {"frames": ["beetle_0.png", ...], "fps": 10, "width": 256, "height": 256},
//       "collider": {"radius": 100},
//       "components": [ {"type": "LocalGameResources", "images": {"background": "beetle_bg.png"}} ] } ] }
// width/height are the sprite's size in reference pixels. "collider" is optional (default radius:
// half the smaller side); "components" is optional. Component types and image fields are plain
// names: the engine gives them no meaning.
//
// Every failure of open() ends in one log line "Loading the asset package failed: <why>" (libzip
// that cannot be loaded among them: the package then counts as broken); a template
// load that fails logs "Loading the template failed: <name>: <why>".
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace engine {

class Log;

struct DecodedImage {
  int width = 0, height = 0;
  std::vector<uint8_t> rgba;  // width * height * 4 bytes, rows top to bottom, R G B A
  std::string name;           // the archive entry it came from
};

struct PackageComponent {
  std::string type;
  std::map<std::string, DecodedImage> images;  // field name -> image
};

struct PackageTemplate {
  std::string name;
  std::vector<DecodedImage> frames;
  float fps = 0;
  float width = 0, height = 0, colliderRadius = 0;
  std::vector<PackageComponent> components;

  // The first component of that type, nullptr when there is none.
  const PackageComponent* component(const std::string& type) const;
};

// Bounds that keep a hostile package from exhausting memory.
inline constexpr uint64_t kMaxManifestBytes = 1u << 20;
inline constexpr uint64_t kMaxImageEntryBytes = 16u << 20;
inline constexpr int kMaxImageSide = 4096;
inline constexpr uint64_t kMaxTemplateDecodedBytes = 256u << 20;  // all images of one template
inline constexpr int kMaxArchiveEntries = 4096;

// True for a relative entry name made of plain segments: no "..", ".", or empty segment, no
// leading "/", no backslash, no drive letter, no control characters.
bool isSafeEntryName(const std::string& name);

// Reads width and height from a PNG signature + IHDR chunk. False when the bytes are no PNG.
bool readPngSize(const uint8_t* data, size_t size, int& width, int& height);

// Decodes PNG bytes to RGBA (SDL2_image). Refuses images whose header is over kMaxImageSide.
// False with `why` set on failure.
bool decodePng(const std::string& bytes, DecodedImage& out, std::string& why);

struct PackageArchive;  // the open archive, shared by a package and its template loads
struct TemplatePlan;    // one template as the manifest describes it

// Loading one template, one image per step(). Owns what it needs: it stays valid after the
// Package that made it is released. The owner calls step() once per frame until done().
class TemplateLoad {
 public:
  ~TemplateLoad();
  TemplateLoad(const TemplateLoad&) = delete;
  TemplateLoad& operator=(const TemplateLoad&) = delete;

  bool done() const { return done_; }
  // Decodes at most one image; finishes the load after the last one. No-op once done.
  void step();
  // The loaded template once done and successful (nullptr when missing or failed, or taken).
  const PackageTemplate* result() const { return done_ && error_.empty() ? result_.get() : nullptr; }
  // Moves the result out; nullptr when there is none.
  std::unique_ptr<PackageTemplate> take();
  const std::string& error() const { return error_; }
  float progress() const;

 private:
  friend class Package;
  TemplateLoad() = default;
  void fail(std::string why);

  std::shared_ptr<PackageArchive> archive_;
  std::shared_ptr<const TemplatePlan> plan_;
  Log* log_ = nullptr;
  std::unique_ptr<PackageTemplate> result_;
  size_t next_ = 0;  // index into the plan's image list
  uint64_t decodedBytes_ = 0;
  bool done_ = false;
  std::string error_;
};

class Package {
 public:
  ~Package();
  Package(const Package&) = delete;
  Package& operator=(const Package&) = delete;

  // Opens and checks the archive and its manifest. nullptr on failure, with the log line.
  static std::unique_ptr<Package> open(const std::string& path, Log& log);

  std::vector<std::string> templateNames() const;
  // Starts loading a template. A name the package lacks gives a load that is done at once,
  // with an error and no result.
  std::unique_ptr<TemplateLoad> loadTemplate(const std::string& name);

 private:
  Package() = default;
  std::shared_ptr<PackageArchive> archive_;
  std::vector<std::shared_ptr<const TemplatePlan>> templates_;
  Log* log_ = nullptr;
};

}  // namespace engine
