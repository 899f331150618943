#pragma once
// The catalogue document model: plain records, each field named exactly as its JSON key.
// The reader (CatalogueReader.h) builds a whole tree at once; nothing modifies it afterwards.
//
// Ownership: Root owns its list and every record owns the records below it. A link's "data"
// is held through an owning pointer because a file record (Data) may itself carry links, so the
// records are move-only. An image's "formats" is held the same way: only image file records
// have renditions, and keeping their kilobyte out of line keeps every Attributes small. The
// reader places linked records and text in a few shared blocks (ModelBlock) rather than one
// allocation each. Code that must keep an entry alive beyond its model can hold the Root in a
// std::shared_ptr and hand out aliasing std::shared_ptr<const Data> to single entries.
#include <chrono>
#include <compare>
#include <cstdint>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <stdexcept>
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

// Shared storage of the model: a reference count followed by raw bytes, which the reader fills
// with the text values or the records of one document. The count is plain, not atomic: the
// model and every value taken from it live on the main thread only.
class alignas(alignof(std::max_align_t)) ModelBlock {
 public:
  // A block with room for `capacity` bytes; the caller holds its one reference.
  static ModelBlock* create(size_t capacity) {
    return new (::operator new(sizeof(ModelBlock) + capacity)) ModelBlock;
  }

  char* bytes() noexcept { return reinterpret_cast<char*>(this + 1); }
  const char* bytes() const noexcept { return reinterpret_cast<const char*>(this + 1); }
  void retain() noexcept { ++refs_; }
  void release() noexcept {
    if (--refs_ == 0) ::operator delete(this);
  }

 private:
  ModelBlock() = default;
  size_t refs_ = 1;
};

// Records placed in a ModelBlock carry the block's address just before themselves; each holds a
// reference to its block, so the block's memory lasts as long as any record in it.
inline constexpr size_t kRecordHeader = alignof(std::max_align_t);

struct RecordDelete {
  template <class T>
  void operator()(T* record) const noexcept {
    ModelBlock* block = *std::launder(reinterpret_cast<ModelBlock**>(reinterpret_cast<char*>(record) - kRecordHeader));
    record->~T();
    block->release();
  }
};

// An owning pointer to a record that lives in a ModelBlock: move-only like std::unique_ptr,
// and freeing it runs the record's destructor and drops its block reference.
template <class T>
using Owned = std::unique_ptr<T, RecordDelete>;

// Builds a record at `slot` (kRecordHeader + sizeof(T) bytes of `block`, suitably aligned).
template <class T>
Owned<T> placeRecord(ModelBlock* block, char* slot) {
  static_assert(alignof(T) <= kRecordHeader);
  ::new (static_cast<void*>(slot)) ModelBlock*(block);
  T* record = ::new (static_cast<void*>(slot + kRecordHeader)) T();
  block->retain();
  return Owned<T>(record);
}

// A record in a block of its own, for code that builds entries by hand.
template <class T>
Owned<T> makeRecord() {
  ModelBlock* block = ModelBlock::create(kRecordHeader + sizeof(T));
  Owned<T> record = placeRecord<T>(block, block->bytes());
  block->release();
  return record;
}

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
  // A view into `block`, which must hold [data, data + size); both offset and size below 4 GiB.
  Text(ModelBlock* block, const char* data, size_t size) noexcept
      : block_(block), offset_(static_cast<uint32_t>(data - block->bytes())), size_(static_cast<uint32_t>(size)) {
    block_->retain();
  }
  Text(const Text& other) noexcept : block_(other.block_), offset_(other.offset_), size_(other.size_) {
    if (block_) block_->retain();
  }
  Text(Text&& other) noexcept : block_(other.block_), offset_(other.offset_), size_(other.size_) {
    other.block_ = nullptr;
    other.offset_ = other.size_ = 0;
  }
  Text& operator=(const Text& other) noexcept {
    if (other.block_) other.block_->retain();
    if (block_) block_->release();
    block_ = other.block_;
    offset_ = other.offset_;
    size_ = other.size_;
    return *this;
  }
  Text& operator=(Text&& other) noexcept {
    if (this != &other) {
      if (block_) block_->release();
      block_ = other.block_;
      offset_ = other.offset_;
      size_ = other.size_;
      other.block_ = nullptr;
      other.offset_ = other.size_ = 0;
    }
    return *this;
  }
  ~Text() {
    if (block_) block_->release();
  }

  const char* data() const noexcept { return block_ ? block_->bytes() + offset_ : ""; }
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
    if (s.empty()) return;
    if (s.size() > UINT32_MAX) throw std::length_error("GameEntity::Text longer than 4 GiB");
    block_ = ModelBlock::create(s.size());  // adopts the creation reference
    std::memcpy(block_->bytes(), s.data(), s.size());
    size_ = static_cast<uint32_t>(s.size());
  }

  // 16 bytes: the block, and the value's place in it.
  ModelBlock* block_ = nullptr;
  uint32_t offset_ = 0;
  uint32_t size_ = 0;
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

// Image renditions: the four rendition record types share one set of fields.
struct Rendition {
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
using Thumbnail = Rendition;
using Small = Rendition;
using Medium = Rendition;
using Large = Rendition;

struct Formats {
  std::optional<Thumbnail> thumbnail;
  std::optional<Small> small;
  std::optional<Medium> medium;
  std::optional<Large> large;
};

// Links to one file record; a null or absent "data" means nothing is linked.
struct Link {
  Owned<Data> data;
};
using Gg = Link;
using Bg = Link;
using GgPackageLink = Link;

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
  Owned<Formats> formats;  // null or absent: no record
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
