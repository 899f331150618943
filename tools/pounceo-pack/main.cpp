// pounceo-pack --out FILE.pkg DESCRIPTION.json
//
// Builds an asset package. The description has the manifest's shape, with image files (PNG or
// SVG, relative to the description) in place of archive entries:
//   {"templates": [ {"name": "beetle",
//       "sprite": {"frames": ["art/beetle_0.svg", "art/beetle_1.svg"], "fps": 10, "width": 256, "height": 256},
//       "collider": {"radius": 100},
//       "components": [ {"type": "LocalGameResources",
//                        "images": {"background": {"file": "art/bg.svg", "width": 1920, "height": 1080}}} ] } ] }
// An image is a path, or {"file", "width", "height"} to rasterise an SVG at that size. Every image
// is stored as PNG. The output is deterministic: same inputs, same bytes.
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <zip.h>

#include <CLI/CLI.hpp>
#include <cctype>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <tuple>
#include <vector>

#include "engine/Log.h"
#include "engine/Package.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Entry times are fixed so that the archive depends on its inputs only (2020-01-01 00:00 UTC).
constexpr time_t kEntryTime = 1577836800;

// The size belongs to the key, so one SVG asked for at 256x256 and at 128x128 becomes two entries.
// Files compare by path as written, not by content.
struct ImageSource {
  fs::path file;
  int width = 0, height = 0;  // 0: the image's own size
  bool operator<(const ImageSource& o) const {
    return std::tie(file, width, height) < std::tie(o.file, o.width, o.height);
  }
};

// buildManifest walks the description and calls add for each image, which fills entries and
// entryOf together. When either fails, error holds the message and the caller should drop the
// partial result.
struct Packer {
  fs::path base;
  std::map<ImageSource, std::string> entryOf;  // source -> entry name
  std::vector<std::pair<std::string, std::string>> entries;  // name -> PNG bytes, in order
  std::string error;

  // SDL expects the number of objects written, not bytes, so this returns count although size *
  // count bytes were appended.
  static Sint64 writeToString(SDL_RWops* rw, const void* data, size_t size, size_t count) {
    auto* out = static_cast<std::string*>(rw->hidden.unknown.data1);
    out->append(static_cast<const char*>(data), size * count);
    return static_cast<Sint64>(count);
  }

  // Encodes into memory through a custom SDL stream whose data1 points at out, so out must outlive
  // the save call. Bytes are appended, so out should start empty.
  bool encodePng(SDL_Surface* surface, std::string& out) {
    SDL_RWops* rw = SDL_AllocRW();
    if (!rw) return false;
    rw->hidden.unknown.data1 = &out;
    rw->write = [](SDL_RWops* r, const void* d, size_t s, size_t n) -> size_t {
      return static_cast<size_t>(writeToString(r, d, s, n));
    };
    rw->close = [](SDL_RWops* r) -> int {
      SDL_FreeRW(r);
      return 0;
    };
    // The stream can only be appended to: seek and size report failure, and read yields nothing.
    rw->seek = [](SDL_RWops*, Sint64, int) -> Sint64 { return -1; };
    rw->size = [](SDL_RWops*) -> Sint64 { return -1; };
    rw->read = [](SDL_RWops*, void*, size_t, size_t) -> size_t { return 0; };
    // The final 1 hands rw to SDL_image, which closes it when done; the close callback above then
    // frees it. Freeing rw here as well would be a double free.
    bool ok = IMG_SavePNG_RW(surface, rw, 1) == 0;
    return ok;
  }

  // Loads an image, converts it to PNG and returns its entry name ("" on failure).
  std::string add(const json& ref) {
    ImageSource src;
    if (ref.is_string()) {
      // An absolute path replaces base here, as std::filesystem's / operator does; a relative one
      // is taken from the description's directory.
      src.file = base / ref.get<std::string>();
    } else if (ref.is_object() && ref.contains("file") && ref["file"].is_string()) {
      src.file = base / ref["file"].get<std::string>();
      if (ref.contains("width") && ref["width"].is_number_integer()) src.width = ref["width"].get<int>();
      if (ref.contains("height") && ref["height"].is_number_integer()) src.height = ref["height"].get<int>();
    } else {
      error = "an image must be a path or {\"file\", \"width\", \"height\"}";
      return "";
    }
    // A repeated source reuses its first entry, so a frame listed three times in an animation is
    // decoded and stored once.
    if (auto it = entryOf.find(src); it != entryOf.end()) return it->second;

    SDL_Surface* loaded = nullptr;
    std::string ext = src.file.extension().string();
    // Lower-casing lets "ART.SVG" match ".svg". The unsigned char cast matters because tolower is
    // undefined for negative char values.
    for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    // A requested size affects SVGs alone. For other formats it still takes part in the key, but
    // the image keeps its own pixel size.
    if (ext == ".svg" && (src.width > 0 || src.height > 0)) {
      SDL_RWops* rw = SDL_RWFromFile(src.file.string().c_str(), "rb");
      if (rw) {
        loaded = IMG_LoadSizedSVG_RW(rw, src.width, src.height);
        SDL_RWclose(rw);
      }
    } else {
      loaded = IMG_Load(src.file.string().c_str());
    }
    if (!loaded) {
      error = "cannot load " + src.file.string() + ": " + SDL_GetError();
      return "";
    }
    // Converting everything to RGBA32 gives the encoder one pixel layout whatever the source
    // format was. The loaded surface is freed before the check so that both outcomes release it.
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    if (!rgba) {
      error = "cannot convert " + src.file.string() + ": " + SDL_GetError();
      return "";
    }
    // Checked after loading, since an image without a requested size reveals its dimensions only
    // then. A side of exactly kMaxImageSide is accepted.
    if (rgba->w > engine::kMaxImageSide || rgba->h > engine::kMaxImageSide) {
      SDL_FreeSurface(rgba);
      error = src.file.string() + " is larger than " + std::to_string(engine::kMaxImageSide) + " pixels a side";
      return "";
    }
    std::string png;
    bool ok = encodePng(rgba, png);
    SDL_FreeSurface(rgba);
    if (!ok) {
      error = "cannot encode " + src.file.string() + ": " + SDL_GetError();
      return "";
    }
    // The number is the count of images stored so far: the first is img0.png, the third distinct
    // one img2.png. Entries are never removed, so names stay unique.
    std::string name = "img" + std::to_string(entries.size()) + ".png";
    entries.emplace_back(name, std::move(png));
    entryOf.emplace(src, name);
    return name;
  }

  // The manifest: the description with every image replaced by its entry name.
  bool buildManifest(const json& description, json& manifest) {
    if (!description.is_object() || !description.contains("templates") || !description["templates"].is_array()) {
      error = "the description needs a \"templates\" array";
      return false;
    }
    // Only the templates carry over from the description; its other top-level members are not
    // copied.
    manifest = json{{"format", 1}, {"templates", json::array()}};
    for (const auto& t : description["templates"]) {
      if (!t.is_object() || !t.contains("name") || !t["name"].is_string() || !t.contains("sprite") ||
          !t["sprite"].is_object() || !t["sprite"].contains("frames") || !t["sprite"]["frames"].is_array()) {
        error = "each template needs a \"name\" and a \"sprite\" with \"frames\"";
        return false;
      }
      // Starting from a full copy keeps members such as fps and collider unchanged; the image
      // references are then overwritten in the copy.
      json out = t;
      json frames = json::array();
      for (const auto& f : t["sprite"]["frames"]) {
        std::string entry = add(f);
        if (entry.empty()) return false;
        frames.push_back(entry);
      }
      out["sprite"]["frames"] = frames;
      if (t.contains("components") && t["components"].is_array()) {
        for (auto& c : out["components"]) {
          if (!c.is_object() || !c.contains("images")) continue;
          if (!c["images"].is_object()) {
            error = "component images must be an object";
            return false;
          }
          // ref refers into out, so assigning to it replaces a path or a {"file", ...} object with
          // the entry name. nlohmann::json iterates keys in sorted order, so entry numbers do not
          // depend on how the fields were ordered.
          for (auto& [field, ref] : c["images"].items()) {
            std::string entry = add(ref);
            if (entry.empty()) return false;
            ref = entry;
          }
        }
      }
      manifest["templates"].push_back(out);
    }
    return true;
  }
};

// libzip reads the buffers when the archive is closed, not when they are added, so manifest and
// images must stay alive and unchanged until zip_close returns.
bool writeArchive(const std::string& out, const std::string& manifest,
                  const std::vector<std::pair<std::string, std::string>>& images, std::string& error) {
  int code = 0;
  zip_t* z = zip_open(out.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!z) {
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    error = std::string("cannot create ") + out + ": " + zip_error_strerror(&e);
    zip_error_fini(&e);
    return false;
  }
  auto add = [&](const std::string& name, const std::string& data, zip_int32_t method) {
    zip_source_t* src = zip_source_buffer(z, data.data(), data.size(), 0);
    zip_int64_t i = src ? zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8) : -1;
    if (i < 0) {
      // A successful zip_file_add takes ownership of the source; after a failed one it is still
      // ours to free.
      if (src) zip_source_free(src);
      return false;
    }
    auto index = static_cast<zip_uint64_t>(i);
    return zip_set_file_compression(z, index, method, 9) == 0 && zip_file_set_mtime(z, index, kEntryTime, 0) == 0;
  };
  bool ok = add("manifest.json", manifest, ZIP_CM_DEFLATE);
  // Once an add fails, && skips the rest, so zip_strerror still describes that first failure.
  for (const auto& [name, data] : images) ok = ok && add(name, data, ZIP_CM_STORE);  // PNG is compressed already
  if (!ok) {
    error = std::string("cannot add an entry: ") + zip_strerror(z);
    zip_discard(z);
    return false;
  }
  // The archive is written out here, so disk errors surface at this point. A failed zip_close
  // leaves z open, hence the discard, which must come after the message is read from z.
  if (zip_close(z) != 0) {
    error = std::string("cannot write ") + out + ": " + zip_strerror(z);
    zip_discard(z);
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  CLI::App app{"Builds a Pounceo asset package from a description and its PNG/SVG images."};
  std::string out, descriptionPath;
  app.add_option("--out", out, "The package file to write")->required();
  app.add_option("description", descriptionPath, "The description (JSON)")->required()->check(CLI::ExistingFile);
  CLI11_PARSE(app, argc, argv);

  std::ifstream in(descriptionPath, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  // With exceptions turned off, a syntax error yields a discarded value instead of a throw.
  json description = json::parse(text, nullptr, false);
  if (description.is_discarded()) {
    std::cerr << "pounceo-pack: " << descriptionPath << " is not valid JSON\n";
    return 1;
  }

  Packer packer;
  // For a bare "pack.json" the parent path is empty, so images resolve against the working
  // directory.
  packer.base = fs::path(descriptionPath).parent_path();
  json manifest;
  // Every image is loaded and encoded before the output is opened, so a bad description leaves an
  // existing package untouched.
  if (!packer.buildManifest(description, manifest)) {
    std::cerr << "pounceo-pack: " << packer.error << "\n";
    return 1;
  }
  std::string error;
  if (!writeArchive(out, manifest.dump(1), packer.entries, error)) {
    std::cerr << "pounceo-pack: " << error << "\n";
    return 1;
  }

  // Read the result back as the game would, so a package that the game refuses never ships.
  engine::Log log;
  auto package = engine::Package::open(out, log);
  bool good = package != nullptr;
  // A package that failed to open gives an empty list, so the null pointer is never dereferenced.
  for (const auto& name : good ? package->templateNames() : std::vector<std::string>{}) {
    auto load = package->loadTemplate(name);
    while (!load->done()) load->step();
    // One failed template keeps good false, though the remaining ones are still loaded.
    good = good && load->result();
  }
  if (!good) {
    std::cerr << "pounceo-pack: the written package does not load; removed " << out << "\n";
    std::error_code ec;
    fs::remove(out, ec);
    return 1;
  }
  std::cout << "pounceo-pack: wrote " << out << " (" << packer.entries.size() << " images)\n";
  return 0;
}
