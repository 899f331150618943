/*
 * Opens a zip archive of templates described by a JSON manifest and decodes their PNG images step
 * by step. Opening checks the entry names, the declared sizes and the whole manifest first, and
 * turns each template into a plan; no image is decoded yet. Loading a template pairs its plan with
 * an empty result, and each step call then reads, checks and decodes one image into it until the
 * result can be taken. Plans and archive are shared by pointer, so a load can outlive the package
 * it came from.
 */
#include "engine/Package.h"

#include <SDL2/SDL.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>
#include <set>
#include <utility>

#include "engine/BoundedJson.h"
#include "engine/Log.h"
#include "engine/SdlImage.h"
#include "engine/Zip.h"

namespace engine {

namespace {

constexpr const char* kManifestName = "manifest.json";
constexpr int kManifestFormat = 1;
constexpr size_t kMaxTemplates = 256;
constexpr size_t kMaxFrames = 1024;
constexpr size_t kMaxComponents = 64;
constexpr size_t kMaxImagesPerComponent = 64;
constexpr size_t kMaxNameLength = 256;
constexpr double kMaxDimension = 100000.0;
constexpr double kMaxFps = 1000.0;

// NaN, infinity, zero and negative numbers fail. A number outside the range has already been
// written to out by then, so callers use out only after true.
bool finitePositive(const nlohmann::ordered_json& v, double max, double& out) {
  if (!v.is_number()) return false;
  out = v.get<double>();
  return std::isfinite(out) && out > 0 && out <= max;
}

// The length limit counts bytes, not characters.
bool validName(const nlohmann::ordered_json& v) {
  return v.is_string() && !v.get_ref<const std::string&>().empty() &&
         v.get_ref<const std::string&>().size() <= kMaxNameLength;
}

}  // namespace

// Owns the open zip handle. Package and running loads share it, and the last one to let go closes
// it; discard closes without writing anything back.
struct PackageArchive {
  const ZipApi& z = zipLibrary();
  zip_t* zip = nullptr;
  std::string path;
  // Maps to the entry's index in the archive, which the stat and open calls take. Directories are
  // left out.
  std::map<std::string, zip_uint64_t> entries;  // file entries by name

  ~PackageArchive() {
    if (zip) z.discard(zip);
  }

  // Reads a whole entry into memory with a byte budget: the declared size is only a hint, and
  // more than `limit` bytes, or a count that differs from the declared one, is an error.
  bool read(const std::string& name, uint64_t limit, std::string& out, std::string& why) const {
    auto it = entries.find(name);
    if (it == entries.end()) {
      why = "missing entry \"" + name + "\"";
      return false;
    }
    zip_stat_t st;
    z.statInit(&st);
    // The size field means something only when its valid flag is set, so a missing flag counts as
    // a failure too.
    if (z.statIndex(zip, it->second, 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE)) {
      why = "cannot read entry \"" + name + "\": " + z.strerror(zip);
      return false;
    }
    // Comes before the reserve below, so a huge declared size cannot cause a huge allocation.
    if (st.size > limit) {
      why = "entry \"" + name + "\" too large (" + std::to_string(st.size) + " bytes)";
      return false;
    }
    zip_file_t* file = z.fopenIndex(zip, it->second, 0);
    if (!file) {
      why = "cannot read entry \"" + name + "\": " + z.strerror(zip);
      return false;
    }
    out.clear();
    out.reserve(static_cast<size_t>(st.size));
    char chunk[64 * 1024];
    bool ok = true;
    for (;;) {
      zip_int64_t n = z.fread(file, chunk, sizeof chunk);
      if (n < 0) {
        why = "cannot read entry \"" + name + "\": " + z.fileStrerror(file);
        ok = false;
        break;
      }
      if (n == 0) break;
      // Tested before the append, so out never grows past limit, whatever the entry really unpacks
      // to.
      if (out.size() + static_cast<uint64_t>(n) > limit) {
        why = "entry \"" + name + "\" holds more than its declared size";
        ok = false;
        break;
      }
      out.append(chunk, static_cast<size_t>(n));
    }
    z.fclose(file);
    // Catches a stream that ended early: 10 bytes declared and 8 read is an error, not a short
    // result.
    if (ok && out.size() != st.size) {
      why = "entry \"" + name + "\" is shorter than its declared size";
      ok = false;
    }
    // A caller never sees partial data: out is empty after any failure in the read loop or the
    // length check.
    if (!ok) out.clear();
    return ok;
  }
};

// The checked form of one manifest template. It is filled while the package opens and only read
// afterwards, which lets several loads share it.
struct TemplatePlan {
  struct Component {
    std::string type;
    std::vector<std::pair<std::string, std::string>> images;  // field -> entry
  };
  std::string name;
  std::vector<std::string> frames;
  float fps = 0, width = 0, height = 0, colliderRadius = 0;
  std::vector<Component> components;
  size_t imageCount = 0;  // frames plus component images
};

namespace {

// Checks one template of the manifest against the archive. Empty text when it is well formed.
std::string parseTemplate(const nlohmann::ordered_json& t, const PackageArchive& archive, TemplatePlan& plan) {
  if (!t.is_object()) return "a template is not an object";
  if (!t.contains("name") || !validName(t["name"])) return "a template has no valid name";
  plan.name = t["name"].get<std::string>();
  const std::string where = "template \"" + plan.name + "\": ";

  // Requires the name to be in the archive's index already, so a missing image is reported when
  // the package opens rather than in the middle of a load.
  auto entryProblem = [&](const nlohmann::ordered_json& v) -> std::string {
    if (!v.is_string()) return where + "an image reference is not a text";
    const auto& n = v.get_ref<const std::string&>();
    if (!isSafeEntryName(n)) return where + "unsafe image name \"" + n + "\"";
    if (!archive.entries.count(n)) return where + "missing entry \"" + n + "\"";
    return {};
  };

  if (!t.contains("sprite") || !t["sprite"].is_object()) return where + "no sprite";
  const auto& sprite = t["sprite"];
  if (!sprite.contains("frames") || !sprite["frames"].is_array() || sprite["frames"].empty())
    return where + "the sprite has no frames";
  if (sprite["frames"].size() > kMaxFrames) return where + "too many frames";
  for (const auto& f : sprite["frames"]) {
    if (auto p = entryProblem(f); !p.empty()) return p;
    plan.frames.push_back(f.get<std::string>());
  }
  double fps, width, height;
  if (!sprite.contains("fps") || !finitePositive(sprite["fps"], kMaxFps, fps)) return where + "invalid fps";
  if (!sprite.contains("width") || !finitePositive(sprite["width"], kMaxDimension, width) ||
      !sprite.contains("height") || !finitePositive(sprite["height"], kMaxDimension, height))
    return where + "invalid sprite size";
  // The limits were checked on the doubles, so narrowing to float cannot overflow.
  plan.fps = static_cast<float>(fps);
  plan.width = static_cast<float>(width);
  plan.height = static_cast<float>(height);
  // Default when the manifest gives no collider: half the shorter side, so a 200 by 120 sprite
  // gets 60.
  plan.colliderRadius = static_cast<float>(std::min(width, height) / 2);

  if (t.contains("collider")) {
    const auto& c = t["collider"];
    if (!c.is_object() || !c.contains("radius") || !c["radius"].is_number()) return where + "invalid collider";
    double r = c["radius"].get<double>();
    // Unlike the sprite's size, a radius of 0 is accepted.
    if (!std::isfinite(r) || r < 0 || r > kMaxDimension) return where + "invalid collider radius";
    plan.colliderRadius = static_cast<float>(r);
  }

  plan.imageCount = plan.frames.size();
  if (t.contains("components")) {
    const auto& cs = t["components"];
    if (!cs.is_array() || cs.size() > kMaxComponents) return where + "invalid components";
    for (const auto& c : cs) {
      if (!c.is_object() || !c.contains("type") || !validName(c["type"])) return where + "a component has no valid type";
      TemplatePlan::Component comp;
      comp.type = c["type"].get<std::string>();
      if (c.contains("images")) {
        const auto& images = c["images"];
        if (!images.is_object() || images.size() > kMaxImagesPerComponent)
          return where + "invalid images of component " + comp.type;
        // The order of this list matters: step finds an image by its position in it. An entry
        // named by two fields is listed twice and decoded twice.
        for (const auto& [field, entry] : images.items()) {
          if (field.empty()) return where + "an image field has no name";
          if (auto p = entryProblem(entry); !p.empty()) return p;
          comp.images.emplace_back(field, entry.get<std::string>());
        }
      }
      // Must stay equal to the number of listed images, because step ends the load by this count.
      // Two frames and components with 3 and 1 images give 6.
      plan.imageCount += comp.images.size();
      plan.components.push_back(std::move(comp));
    }
  }
  return {};
}

}  // namespace

// Accepts relative paths with forward slashes only. Each segment between slashes is checked by
// itself, so "a/../b" fails on ".." and "a//b" on its empty middle. A trailing slash also leaves
// an empty segment, which is why directory names lose theirs before they come here.
bool isSafeEntryName(const std::string& name) {
  if (name.empty() || name.size() > 1024 || name.front() == '/') return false;
  if (name.size() >= 2 && name[1] == ':') return false;  // drive letter
  size_t start = 0;
  for (;;) {
    size_t end = name.find('/', start);
    std::string_view segment(name.data() + start, (end == std::string::npos ? name.size() : end) - start);
    if (segment.empty() || segment == "." || segment == "..") return false;
    for (unsigned char c : segment)
      if (c < 0x20 || c == 0x7f || c == '\\') return false;
    if (end == std::string::npos) return true;
    start = end + 1;
  }
}

// Reads the size from the header alone, without decoding. The first 24 bytes suffice: an 8-byte
// signature, the IHDR chunk's length and type, then width at offset 16 and height at 20. The
// outputs stay untouched on false.
bool readPngSize(const uint8_t* data, size_t size, int& width, int& height) {
  static const uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (size < 24 || std::memcmp(data, kSignature, 8) != 0) return false;
  // PNG stores numbers with the high byte first: 00 00 02 80 is 640. Each byte is widened before
  // the shift, since shifting a promoted int by 24 could reach its sign bit.
  auto be32 = [&](size_t at) {
    return (uint32_t(data[at]) << 24) | (uint32_t(data[at + 1]) << 16) | (uint32_t(data[at + 2]) << 8) |
           uint32_t(data[at + 3]);
  };
  if (be32(8) != 13 || std::memcmp(data + 12, "IHDR", 4) != 0) return false;
  uint32_t w = be32(16), h = be32(20);
  // PNG sizes are limited to 31 bits, which also makes both values fit an int.
  if (w == 0 || h == 0 || w > 0x7fffffff || h > 0x7fffffff) return false;
  width = static_cast<int>(w);
  height = static_cast<int>(h);
  return true;
}

// Checks the size in the header before any pixel is decoded, so an oversized image is turned away
// cheaply. out is written only once decoding and conversion have succeeded; otherwise why holds
// the reason.
bool decodePng(const std::string& bytes, DecodedImage& out, std::string& why) {
  int w = 0, h = 0;
  if (!readPngSize(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), w, h)) {
    why = "not a PNG image";
    return false;
  }
  if (w > kMaxImageSide || h > kMaxImageSide) {
    why = "image too large (" + std::to_string(w) + "x" + std::to_string(h) + ")";
    return false;
  }
  const SdlImageApi& img = sdlImage();
  if (!img.ok) {
    why = "image does not decode: SDL2_image is not available";
    return false;
  }
  // The stream reads straight from bytes without a copy, so bytes must live until the surface is
  // loaded. The 1 hands the stream to the loader to free.
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  SDL_Surface* loaded = rw ? img.loadTyped(rw, 1, "PNG") : nullptr;
  if (!loaded) {
    why = std::string("image does not decode: ") + SDL_GetError();
    return false;
  }
  // RGBA32 means the byte order R, G, B, A on any platform. The conversion makes a new surface, so
  // the loaded one is freed whether or not it worked.
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(loaded);
  if (!rgba) {
    why = std::string("image does not convert: ") + SDL_GetError();
    return false;
  }
  // The caller's memory budget was worked out from the header, so the decoded image has to match
  // it.
  if (rgba->w != w || rgba->h != h) {
    SDL_FreeSurface(rgba);
    why = "image size differs from its header";
    return false;
  }
  SDL_LockSurface(rgba);
  out.width = w;
  out.height = h;
  out.rgba.resize(static_cast<size_t>(w) * h * 4);
  const auto* src = static_cast<const uint8_t*>(rgba->pixels);
  // Rows are copied one at a time because a surface's pitch may be larger than width times 4; the
  // output has no such padding.
  for (int y = 0; y < h; ++y)
    std::memcpy(out.rgba.data() + static_cast<size_t>(y) * w * 4, src + static_cast<size_t>(y) * rgba->pitch,
                static_cast<size_t>(w) * 4);
  SDL_UnlockSurface(rgba);
  SDL_FreeSurface(rgba);
  return true;
}

// When a type occurs more than once, the first component in manifest order is returned.
const PackageComponent* PackageTemplate::component(const std::string& type) const {
  for (const auto& c : components)
    if (c.type == type) return &c;
  return nullptr;
}

// ---- TemplateLoad ----

TemplateLoad::~TemplateLoad() { finishSdlImageLoad(); }  // the load below may still run

// Ends the load for good: step does nothing from here on and take returns null. The partial result
// is dropped, and so is this load's hold on the archive. There is no plan yet when the template
// name was unknown, hence the check.
void TemplateLoad::fail(std::string why) {
  done_ = true;
  error_ = std::move(why);
  result_.reset();
  archive_.reset();
  if (log_) log_->error("Loading the template failed: " + (plan_ ? plan_->name + ": " : std::string()) + error_);
}

// Handles exactly one image per call, so the caller can spread a load over frames. A call after
// the end, successful or not, has no effect.
void TemplateLoad::step() {
  if (done_) return;
  const TemplatePlan& plan = *plan_;
  // The image of this step: frames first, then each component's images in order.
  std::string entry;
  DecodedImage* target = nullptr;
  if (next_ < plan.frames.size()) {
    entry = plan.frames[next_];
    target = &result_->frames[next_];
  } else {
    // Turns the running number into a component and a position within it. With 2 frames and
    // components of 0, 3 and 1 images, step 5 starts at i = 3, passes the first two components,
    // which leaves 0, and lands on the third one's only image.
    size_t i = next_ - plan.frames.size();
    for (size_t c = 0; c < plan.components.size() && !target; ++c) {
      const auto& images = plan.components[c].images;
      if (i < images.size()) {
        entry = images[i].second;
        target = &result_->components[c].images[images[i].first];
      } else {
        i -= images.size();
      }
    }
  }
  if (!target) {  // unreachable with a consistent plan; end rather than loop
    fail("inconsistent template");
    return;
  }

  std::string bytes, why;
  if (!archive_->read(entry, kMaxImageEntryBytes, bytes, why)) {
    fail(why);
    return;
  }
  int w = 0, h = 0;
  // Adds up the budget from the header before decoding, in 64 bits: 1000 by 500 pixels count as
  // 2,000,000 bytes. When the header is unreadable this test is skipped and decodePng reports the
  // error.
  if (readPngSize(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), w, h) &&
      decodedBytes_ + uint64_t(w) * uint64_t(h) * 4 > kMaxTemplateDecodedBytes) {
    fail("images too large in total");
    return;
  }
  if (!decodePng(bytes, *target, why)) {
    fail("\"" + entry + "\": " + why);
    return;
  }
  target->name = entry;
  decodedBytes_ += target->rgba.size();
  // Only a decoded image advances the counter; a failure has returned above.
  if (++next_ == plan.imageCount) {
    done_ = true;
    archive_.reset();  // the archive closes once no package or load holds it
  }
}

// Gives up ownership, so the result can be taken once: null comes back before the end, after a
// failure and on a second call.
std::unique_ptr<PackageTemplate> TemplateLoad::take() {
  if (!done_ || !error_.empty()) return nullptr;
  return std::move(result_);
}

// A failed load also reports 1, so completion alone does not mean success. With 3 of 4 images
// decoded the value is 0.75.
float TemplateLoad::progress() const {
  if (done_ || !plan_ || plan_->imageCount == 0) return 1.0f;
  return static_cast<float>(next_) / static_cast<float>(plan_->imageCount);
}

// ---- Package ----

Package::~Package() = default;

// Returns a package only when the whole archive and manifest pass; otherwise it logs one error and
// returns null, and the archive closes by itself. The package and its loads keep a pointer to log,
// which must outlive them.
std::unique_ptr<Package> Package::open(const std::string& path, Log& log) {
  auto fail = [&](const std::string& why) -> std::unique_ptr<Package> {
    log.error("Loading the asset package failed: " + why + " (" + path + ")");
    return nullptr;
  };

  const ZipApi& z = zipLibrary();
  if (!z.ok) return fail(z.error);
  int code = 0;
  // CHECKCONS asks libzip for extra consistency checks and makes open fail on an archive that does
  // not pass.
  zip_t* zip = z.open(path.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
  if (!zip) return fail("not a readable archive: " + z.errorText(code));
  auto archive = std::make_shared<PackageArchive>();
  archive->zip = zip;
  archive->path = path;

  zip_int64_t count = z.numEntries(zip, 0);
  if (count < 0 || count > kMaxArchiveEntries) return fail("too many entries");
  for (zip_int64_t i = 0; i < count; ++i) {
    zip_stat_t st;
    z.statInit(&st);
    if (z.statIndex(zip, static_cast<zip_uint64_t>(i), 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME) ||
        !(st.valid & ZIP_STAT_SIZE))
      return fail(std::string("unreadable entry: ") + z.strerror(zip));
    std::string name = st.name;
    // "img/" is checked as "img", because the name check refuses an empty last segment.
    // Directories must pass it too, though they are not indexed.
    bool directory = !name.empty() && name.back() == '/';
    if (directory) name.pop_back();
    if (!isSafeEntryName(name)) return fail("unsafe entry name \"" + std::string(st.name) + "\"");
    if (directory) continue;
    // Applies to each file entry, even one no template uses. These are declared sizes; read later
    // counts the real bytes.
    uint64_t limit = name == kManifestName ? kMaxManifestBytes : kMaxImageEntryBytes;
    if (st.size > limit)
      return fail("entry \"" + name + "\" declares " + std::to_string(st.size) + " bytes, over the bound");
    // A second entry of the same name would make it unclear which one a template means.
    if (!archive->entries.emplace(name, static_cast<zip_uint64_t>(i)).second)
      return fail("duplicate entry \"" + name + "\"");
  }

  std::string text, why;
  if (!archive->read(kManifestName, kMaxManifestBytes, text, why)) return fail(why);
  // Measured on the raw text, before the parser builds anything from it.
  if (!jsonDepthWithin(text, kMaxJsonDepth)) return fail("manifest nested too deeply");
  // The false turns exceptions off: bad JSON comes back as a discarded value, tested next.
  nlohmann::ordered_json manifest = nlohmann::ordered_json::parse(text, nullptr, false);
  if (manifest.is_discarded() || !manifest.is_object()) return fail("manifest is not a JSON object");
  if (!manifest.contains("format") || !manifest["format"].is_number_integer() ||
      manifest["format"].get<int64_t>() != kManifestFormat)
    return fail("unsupported manifest format");
  if (!manifest.contains("templates") || !manifest["templates"].is_array())
    return fail("manifest has no templates");
  if (manifest["templates"].size() > kMaxTemplates) return fail("too many templates");

  std::unique_ptr<Package> package(new Package());
  std::set<std::string> names;
  for (const auto& t : manifest["templates"]) {
    auto plan = std::make_shared<TemplatePlan>();
    if (auto problem = parseTemplate(t, *archive, *plan); !problem.empty()) return fail(problem);
    // Lookup by name takes the first match, so a duplicate could never be loaded.
    if (!names.insert(plan->name).second) return fail("duplicate template \"" + plan->name + "\"");
    package->templates_.push_back(std::move(plan));
  }
  package->archive_ = std::move(archive);
  package->log_ = &log;
  return package;
}

std::vector<std::string> Package::templateNames() const {
  std::vector<std::string> names;
  for (const auto& t : templates_) names.push_back(t->name);
  return names;
}

// Never returns null: an unknown name gives a load that has already failed, so callers have one
// place to look for errors. The load holds its own references to plan and archive.
std::unique_ptr<TemplateLoad> Package::loadTemplate(const std::string& name) {
  std::unique_ptr<TemplateLoad> load(new TemplateLoad());
  load->log_ = log_;
  for (const auto& plan : templates_) {
    if (plan->name != name) continue;
    load->plan_ = plan;
    load->archive_ = archive_;
    auto result = std::make_unique<PackageTemplate>();
    result->name = plan->name;
    result->fps = plan->fps;
    result->width = plan->width;
    result->height = plan->height;
    result->colliderRadius = plan->colliderRadius;
    // Sized up front because step writes each frame by index.
    result->frames.resize(plan->frames.size());
    // Added in plan order, since step uses the same index for a component in the plan and in the
    // result.
    for (const auto& c : plan->components) result->components.push_back({c.type, {}});
    load->result_ = std::move(result);
    // The images decode with SDL2_image on the main thread, one a frame: it loads meanwhile.
    if (plan->imageCount > 0) preloadSdlImage();
    return load;
  }
  load->fail("no template named \"" + name + "\" in the asset package");
  return load;
}

}  // namespace engine
