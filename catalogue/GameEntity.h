#pragma once
// The catalogue document model: plain records, each field named exactly as its JSON key.
// The reader (CatalogueReader.h) builds a whole tree at once; nothing modifies it afterwards.
//
// Ownership: Root owns its list and every record owns the records below it. A link's "data"
// is held through std::unique_ptr because a file record (Data) may itself carry links, so the
// records are move-only. Code that must keep an entry alive beyond its model can hold the Root
// in a std::shared_ptr and hand out aliasing std::shared_ptr<const Data> to single entries.
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace GameEntity {

// A date-time as a plain local clock value: the wall-clock reading with no zone attached.
// Text ending in "Z" or without a designator keeps the reading as written; text with an
// explicit UTC offset is converted to the device's local wall-clock reading at that instant.
// Compare it with the device's local clock taken as a local_time as well (for example
// std::chrono::local_time built from localtime_r of now), never with system_clock directly.
using ClockValue = std::chrono::local_time<std::chrono::microseconds>;

using Any = nlohmann::json;  // held as written, never interpreted

struct Data;

struct Pagination {
  int32_t page = 0;
  int32_t pageSize = 0;
  int32_t pageCount = 0;
  int32_t total = 0;
};

struct Meta {
  std::optional<Pagination> pagination;
};

// Image renditions: four record types with identical fields.
struct Thumbnail {
  std::optional<std::string> name;
  std::optional<std::string> hash;
  std::optional<std::string> ext;
  std::optional<std::string> mime;
  std::optional<Any> path;
  int32_t width = 0;
  int32_t height = 0;
  double size = 0;
  std::optional<std::string> url;
};

struct Small {
  std::optional<std::string> name;
  std::optional<std::string> hash;
  std::optional<std::string> ext;
  std::optional<std::string> mime;
  std::optional<Any> path;
  int32_t width = 0;
  int32_t height = 0;
  double size = 0;
  std::optional<std::string> url;
};

struct Medium {
  std::optional<std::string> name;
  std::optional<std::string> hash;
  std::optional<std::string> ext;
  std::optional<std::string> mime;
  std::optional<Any> path;
  int32_t width = 0;
  int32_t height = 0;
  double size = 0;
  std::optional<std::string> url;
};

struct Large {
  std::optional<std::string> name;
  std::optional<std::string> hash;
  std::optional<std::string> ext;
  std::optional<std::string> mime;
  std::optional<Any> path;
  int32_t width = 0;
  int32_t height = 0;
  double size = 0;
  std::optional<std::string> url;
};

struct Formats {
  std::optional<Thumbnail> thumbnail;
  std::optional<Small> small;
  std::optional<Medium> medium;
  std::optional<Large> large;
};

// Links to one file record; a null or absent "data" means nothing is linked.
struct Gg {
  std::unique_ptr<Data> data;
};

struct Bg {
  std::unique_ptr<Data> data;
};

struct GgPackageLink {
  std::unique_ptr<Data> data;
};

// Content of a game entry (first group) or of a file record (second group).
struct Attributes {
  std::optional<std::string> Title;
  std::optional<std::string> assetName;
  std::optional<ClockValue> createdAt;
  std::optional<ClockValue> updatedAt;
  std::optional<ClockValue> publishedAt;
  std::optional<ClockValue> publishDate;
  std::optional<std::string> gameid;
  std::optional<Gg> gg;
  std::optional<Bg> bg;
  std::optional<GgPackageLink> ggPrefabAssetBundle;
  std::optional<std::string> name;
  std::optional<Any> alternativeText;
  std::optional<Any> caption;
  std::optional<int32_t> width;
  std::optional<int32_t> height;
  std::optional<Formats> formats;
  std::optional<std::string> hash;
  std::optional<std::string> ext;
  std::optional<std::string> mime;
  double size = 0;
  std::optional<std::string> url;
  std::optional<Any> previewUrl;
  std::optional<std::string> provider;
  std::optional<Any> provider_metadata;
};

// A game entry (element of the top-level "data") or a linked file record.
struct Data {
  int32_t id = 0;
  std::optional<Attributes> attributes;
};

struct Root {
  std::optional<std::vector<Data>> data;
  std::optional<Meta> meta;
};

}  // namespace GameEntity
