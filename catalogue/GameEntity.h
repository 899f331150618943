#pragma once
// The catalogue document model: plain records, each field named exactly as its JSON key.
// The reader (CatalogueReader.h) builds a whole tree at once; nothing modifies it afterwards.
//
// Ownership: Root owns its list and every record owns the records below it. A link's "data"
// is held through std::unique_ptr because a file record (Data) may itself carry links, so the
// records are move-only. An image's "formats" is held the same way: only image file records
// have renditions, and keeping their kilobyte out of line keeps every Attributes small. Code that must keep an entry alive beyond its model can hold the Root
// in a std::shared_ptr and hand out aliasing std::shared_ptr<const Data> to single entries.
#include <chrono>
#include <compare>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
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

// Immutable text of the model. The reader packs the text of a whole document into a few
// shared blocks, so a value costs no allocation of its own; every Text keeps its block alive,
// so a copy stays valid after the model is gone. Text made from a string (code that builds
// entries by hand) gets a block of its own. It converts to std::string and std::string_view.
class Text {
 public:
  Text() = default;
  Text(std::string_view s) { assign(s); }
  Text(const std::string& s) { assign(s); }
  Text(const char* s) { assign(s); }
  // A view into `block`, which must hold [data, data + size).
  Text(const std::shared_ptr<const char[]>& block, const char* data, size_t size) noexcept
      : data_(block, data), size_(size) {}

  const char* data() const noexcept { return data_ ? data_.get() : ""; }
  size_t size() const noexcept { return size_; }
  size_t length() const noexcept { return size_; }
  bool empty() const noexcept { return size_ == 0; }
  const char* begin() const noexcept { return data(); }
  const char* end() const noexcept { return data() + size_; }
  std::string_view view() const noexcept { return {data(), size_}; }
  std::string str() const { return std::string(view()); }
  operator std::string_view() const noexcept { return view(); }
  operator std::string() const { return str(); }

  friend bool operator==(const Text& a, const Text& b) noexcept { return a.view() == b.view(); }
  friend bool operator==(const Text& a, std::string_view b) noexcept { return a.view() == b; }
  friend bool operator==(const Text& a, const std::string& b) noexcept { return a.view() == b; }
  friend bool operator==(const Text& a, const char* b) noexcept { return a.view() == b; }
  friend std::strong_ordering operator<=>(const Text& a, const Text& b) noexcept { return a.view() <=> b.view(); }
  friend std::strong_ordering operator<=>(const Text& a, std::string_view b) noexcept { return a.view() <=> b; }
  friend std::strong_ordering operator<=>(const Text& a, const std::string& b) noexcept { return a.view() <=> b; }
  friend std::strong_ordering operator<=>(const Text& a, const char* b) noexcept { return a.view() <=> b; }

  friend std::string operator+(const Text& a, const Text& b) { return concat(a, b); }
  friend std::string operator+(const Text& a, const std::string& b) { return concat(a, b); }
  friend std::string operator+(const Text& a, const char* b) { return concat(a, b); }
  friend std::string operator+(const std::string& a, const Text& b) { return concat(a, b); }
  friend std::string operator+(const char* a, const Text& b) { return concat(a, b); }

  friend std::ostream& operator<<(std::ostream& out, const Text& t) { return out << t.view(); }

 private:
  static std::string concat(std::string_view a, std::string_view b) {
    std::string out;
    out.reserve(a.size() + b.size());
    out.append(a).append(b);
    return out;
  }

  void assign(std::string_view s) {
    size_ = s.size();
    if (s.empty()) return;
    std::shared_ptr<char[]> block(new char[s.size()]);
    char* chars = block.get();
    std::memcpy(chars, s.data(), s.size());
    data_ = std::shared_ptr<const char>(std::move(block), chars);
  }

  std::shared_ptr<const char> data_;
  size_t size_ = 0;
};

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
  std::optional<Text> name;
  std::optional<Text> hash;
  std::optional<Text> ext;
  std::optional<Text> mime;
  std::optional<Any> path;
  int32_t width = 0;
  int32_t height = 0;
  double size = 0;
  std::optional<Text> url;
};

struct Small {
  std::optional<Text> name;
  std::optional<Text> hash;
  std::optional<Text> ext;
  std::optional<Text> mime;
  std::optional<Any> path;
  int32_t width = 0;
  int32_t height = 0;
  double size = 0;
  std::optional<Text> url;
};

struct Medium {
  std::optional<Text> name;
  std::optional<Text> hash;
  std::optional<Text> ext;
  std::optional<Text> mime;
  std::optional<Any> path;
  int32_t width = 0;
  int32_t height = 0;
  double size = 0;
  std::optional<Text> url;
};

struct Large {
  std::optional<Text> name;
  std::optional<Text> hash;
  std::optional<Text> ext;
  std::optional<Text> mime;
  std::optional<Any> path;
  int32_t width = 0;
  int32_t height = 0;
  double size = 0;
  std::optional<Text> url;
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
  std::optional<Text> Title;
  std::optional<Text> assetName;
  std::optional<ClockValue> createdAt;
  std::optional<ClockValue> updatedAt;
  std::optional<ClockValue> publishedAt;
  std::optional<ClockValue> publishDate;
  std::optional<Text> gameid;
  std::optional<Gg> gg;
  std::optional<Bg> bg;
  std::optional<GgPackageLink> ggPrefabAssetBundle;
  std::optional<Text> name;
  std::optional<Any> alternativeText;
  std::optional<Any> caption;
  std::optional<int32_t> width;
  std::optional<int32_t> height;
  std::unique_ptr<Formats> formats;  // null or absent: no record
  std::optional<Text> hash;
  std::optional<Text> ext;
  std::optional<Text> mime;
  double size = 0;
  std::optional<Text> url;
  std::optional<Any> previewUrl;
  std::optional<Text> provider;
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
