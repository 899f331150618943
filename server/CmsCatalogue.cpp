// The catalogue in CMS mode: pages, the CMS's key order and its own image renditions.
#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <system_error>

#include <nlohmann/json.hpp>

#include "server/Catalogue.h"
#include "server/Gzip.h"
#include "server/Protocol.h"

namespace server {

namespace fs = std::filesystem;
using ordered = nlohmann::ordered_json;

namespace {

// The thumbnail fits in this box; images that already fit get no renditions at all.
constexpr int kThumbnailWidth = 245;
constexpr int kThumbnailHeight = 156;
struct Breakpoint {
  const char* name;
  int size;
};
constexpr std::array<Breakpoint, 3> kBreakpoints{{{"large", 1000}, {"medium", 750}, {"small", 500}}};

bool isRaster(const fs::path& file) {
  const std::string type = Catalogue::contentType(file);
  return type == "image/png" || type == "image/jpeg";
}

// Whole sizes print without a fraction, as the CMS writes them.
ordered kilobytes(uintmax_t bytes) {
  const double kb = std::round(static_cast<double>(bytes) / 10.24) / 100.0;
  if (kb == std::floor(kb)) return static_cast<int64_t>(kb);
  return kb;
}

std::optional<int> positive(const std::optional<std::string>& text, std::string& error, const char* param) {
  if (!text) return std::nullopt;
  int value = 0;
  const bool digits = !text->empty() && text->size() <= 6 &&
                      std::all_of(text->begin(), text->end(), [](char c) { return c >= '0' && c <= '9'; });
  if (digits) value = std::stoi(*text);
  if (value < 1) error = std::string(param) + " must be a positive whole number";
  return value;
}

}  // namespace

// Renditions made so far, by their path below /uploads/; made again when the source changes.
struct Catalogue::Renditions {
  struct Made {
    std::string source;  // relative path of the image it was made from
    fs::file_time_type stamp;
    uintmax_t sourceBytes = 0;
    int width = 0, height = 0;
    std::string png;
  };
  mutable std::mutex mutex;
  std::map<std::string, Made, std::less<>> made;
  // Sizes of the source images, by path, with the stamp they were read at.
  std::map<std::string, std::tuple<fs::file_time_type, uintmax_t, int, int>, std::less<>> sizes;
};

Catalogue::Catalogue(std::optional<fs::path> contentDir, CatalogueOptions options)
    : dir_(std::move(contentDir)), options_(std::move(options)), renditions_(std::make_unique<Renditions>()) {}

Catalogue::~Catalogue() = default;

std::optional<GeneratedFile> Catalogue::generated(std::string_view relative) const {
  std::lock_guard<std::mutex> lock(renditions_->mutex);
  auto it = renditions_->made.find(relative);
  if (it == renditions_->made.end()) return std::nullopt;
  return GeneratedFile{it->second.png, "image/png"};
}

namespace {

// An SDL stream that appends what is written to a string (SDL_image writes PNG to a stream).
SDL_RWops* appendingStream(std::string& to) {
  SDL_RWops* rw = SDL_AllocRW();
  if (!rw) return nullptr;
  rw->hidden.unknown.data1 = &to;
  rw->size = [](SDL_RWops* s) -> Sint64 { return static_cast<Sint64>(static_cast<std::string*>(s->hidden.unknown.data1)->size()); };
  rw->seek = [](SDL_RWops* s, Sint64 offset, int whence) -> Sint64 {
    // Only "where am I" is answered: the stream is written front to back.
    const auto at = static_cast<Sint64>(static_cast<std::string*>(s->hidden.unknown.data1)->size());
    return offset == 0 && (whence == RW_SEEK_CUR || whence == RW_SEEK_END) ? at : -1;
  };
  rw->read = [](SDL_RWops*, void*, size_t, size_t) -> size_t { return 0; };
  rw->write = [](SDL_RWops* s, const void* p, size_t size, size_t n) -> size_t {
    static_cast<std::string*>(s->hidden.unknown.data1)->append(static_cast<const char*>(p), size * n);
    return n;
  };
  rw->close = [](SDL_RWops* s) -> int {
    SDL_FreeRW(s);
    return 0;
  };
  return rw;
}

// A copy of the image file fitted in w x h, as PNG bytes; empty when it cannot be made.
std::string scaledPng(const fs::path& file, int w, int h) {
  SDL_Surface* loaded = IMG_Load(file.c_str());
  SDL_Surface* source = loaded ? SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0) : nullptr;
  if (loaded) SDL_FreeSurface(loaded);
  SDL_Surface* out = source ? SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32) : nullptr;
  std::string bytes;
  if (out && SDL_SoftStretchLinear(source, nullptr, out, nullptr) == 0) {
    SDL_RWops* stream = appendingStream(bytes);
    if (!stream || IMG_SavePNG_RW(out, stream, 1) != 0) bytes.clear();
  }
  if (out) SDL_FreeSurface(out);
  if (source) SDL_FreeSurface(source);
  return bytes;
}

}  // namespace

std::optional<std::pair<int, int>> Catalogue::imageSize(const GameFile& file) const {
  std::error_code ec;
  const auto stamp = fs::last_write_time(file.path, ec);
  const uintmax_t bytes = ec ? 0 : fs::file_size(file.path, ec);
  if (ec) return std::nullopt;
  std::lock_guard<std::mutex> lock(renditions_->mutex);
  auto it = renditions_->sizes.find(file.relative);
  if (it == renditions_->sizes.end() || std::get<0>(it->second) != stamp || std::get<1>(it->second) != bytes) {
    int w = 0, h = 0;
    if (auto png = pngSize(file.path)) {
      std::tie(w, h) = *png;
    } else if (SDL_Surface* s = IMG_Load(file.path.c_str())) {
      w = s->w, h = s->h;
      SDL_FreeSurface(s);
    }
    it = renditions_->sizes.insert_or_assign(file.relative, std::tuple{stamp, bytes, w, h}).first;
  }
  const auto [stampSeen, bytesSeen, w, h] = it->second;
  if (w <= 0 || h <= 0) return std::nullopt;
  return std::pair{w, h};
}

std::string Catalogue::rendition(const GameFile& file, const std::string& relative, int w, int h) const {
  std::error_code ec;
  const auto stamp = fs::last_write_time(file.path, ec);
  const uintmax_t bytes = ec ? 0 : fs::file_size(file.path, ec);
  std::lock_guard<std::mutex> lock(renditions_->mutex);
  auto it = renditions_->made.find(relative);
  if (it != renditions_->made.end() && it->second.stamp == stamp && it->second.sourceBytes == bytes &&
      it->second.width == w && it->second.height == h)
    return it->second.png;
  std::string png = scaledPng(file.path, w, h);
  if (png.empty()) return png;
  renditions_->made.insert_or_assign(relative, Renditions::Made{file.relative, stamp, bytes, w, h, png});
  return png;
}

CatalogueDocument Catalogue::buildCms(const CatalogueQuery& query) const {
  CatalogueDocument out;
  std::string error;
  const auto page = positive(query.page, error, protocol::kPageParam);
  const auto size = positive(query.pageSize, error, protocol::kPageSizeParam);
  if (!error.empty()) {
    out.status = 400;
    out.error = error;
    return out;
  }
  std::vector<ListedGame> games;
  std::string listedAt;
  if (!readGames(games, listedAt, out)) {
    out.status = 500;
    return out;
  }
  const int pageSize = std::min(size.value_or(options_.pageSize), protocol::kMaxPageSize);
  const int total = static_cast<int>(games.size());
  const int pageCount = (total + pageSize - 1) / pageSize;
  const int current = page.value_or(1);

  int nextId = 0;
  const auto fileAttributes = [&](const GameFile& file, std::optional<std::pair<int, int>> size) {
    std::error_code ec;
    const uintmax_t bytes = fs::file_size(file.path, ec);
    const std::string when = modifiedAt(file.path);
    ordered a;
    a["name"] = file.path.filename().string();
    a["alternativeText"] = nullptr;
    a["caption"] = nullptr;
    a["width"] = size ? ordered(size->first) : ordered(nullptr);
    a["height"] = size ? ordered(size->second) : ordered(nullptr);
    a["formats"] = nullptr;
    a["hash"] = file.path.stem().string() + "_" + std::to_string(bytes % 100000);
    a["ext"] = file.path.extension().string();
    a["mime"] = Catalogue::contentType(file.path);
    a["size"] = kilobytes(ec ? 0 : bytes);
    a["url"] = fileUrl(file.relative);
    a["previewUrl"] = nullptr;
    a["provider"] = options_.filesUrl.empty() ? "local" : "cdn";
    a["provider_metadata"] = nullptr;
    a["createdAt"] = when;
    a["updatedAt"] = when;
    return a;
  };
  const auto link = [&](ordered attrs) {
    ordered data;
    data["id"] = ++nextId;
    data["attributes"] = std::move(attrs);
    ordered l;
    l["data"] = std::move(data);
    return l;
  };
  const auto image = [&](const GameFile& file) {
    std::optional<std::pair<int, int>> size;
    ordered formats = nullptr;
    if (isRaster(file.path)) {
      size = imageSize(file);
      if (size && (size->first > kThumbnailWidth || size->second > kThumbnailHeight)) {
        formats = ordered::object();
        const auto add = [&](const char* name, int boxW, int boxH) {
          const double scale = std::min(1.0, std::min(static_cast<double>(boxW) / size->first,
                                                       static_cast<double>(boxH) / size->second));
          const int w = std::max(1, static_cast<int>(std::lround(size->first * scale)));
          const int h = std::max(1, static_cast<int>(std::lround(size->second * scale)));
          const std::string relative = std::string(kRenditionsFolder) + name + "/" + file.relative;
          const std::string png = rendition(file, relative, w, h);
          if (png.empty()) return;
          ordered r;
          r["name"] = std::string(name) + "_" + file.path.filename().string();
          r["hash"] = std::string(name) + "_" + file.path.stem().string();
          r["ext"] = ".png";
          r["mime"] = "image/png";
          r["path"] = nullptr;
          r["width"] = w;
          r["height"] = h;
          r["size"] = kilobytes(png.size());
          r["sizeInBytes"] = png.size();
          r["url"] = fileUrl(relative);
          formats[name] = std::move(r);
        };
        add("thumbnail", kThumbnailWidth, kThumbnailHeight);
        for (const Breakpoint& b : kBreakpoints)
          if (size->first > b.size || size->second > b.size) add(b.name, b.size, b.size);
      }
    }
    ordered attrs = fileAttributes(file, size);
    attrs["formats"] = std::move(formats);
    return link(std::move(attrs));
  };

  ordered data = ordered::array();
  const int first = (current - 1) * pageSize;
  for (int i = first; i < std::min(total, first + pageSize); ++i) {
    const ListedGame& game = games[static_cast<size_t>(i)];
    ordered attrs;
    attrs["Title"] = game.title ? ordered(*game.title) : ordered(nullptr);
    attrs["assetName"] = *game.assetName;
    attrs["createdAt"] = listedAt;
    attrs["updatedAt"] = listedAt;
    attrs["publishedAt"] = listedAt;
    attrs["publishDate"] = game.publishDate ? ordered(*game.publishDate) : ordered(nullptr);
    attrs["gameid"] = game.gameid ? ordered(*game.gameid) : ordered(nullptr);
    if (query.populate) {
      attrs["gg"] = image(game.hero);
      attrs["bg"] = image(game.background);
      ordered package = fileAttributes(game.package, std::nullopt);
      package["mime"] = "application/zip";
      attrs["ggPrefabAssetBundle"] = link(std::move(package));
    }
    ordered entry;
    entry["id"] = game.id;
    entry["attributes"] = std::move(attrs);
    data.push_back(std::move(entry));
  }
  ordered pagination;
  pagination["page"] = current;
  pagination["pageSize"] = pageSize;
  pagination["pageCount"] = pageCount;
  pagination["total"] = total;
  ordered document;
  document["data"] = std::move(data);
  document["meta"]["pagination"] = std::move(pagination);
  out.body = document.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
  out.contentType = "application/json; charset=utf-8";
  if (query.acceptsGzip) {
    if (std::string packed = gzip(out.body); !packed.empty()) {
      out.body = std::move(packed);
      out.contentEncoding = "gzip";
    }
  }
  out.ok = true;
  return out;
}

}  // namespace server
