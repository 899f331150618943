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
// Optional text, date-time and untyped values are Slim: std::optional's operations and meaning
// without its separate flag.
#include <chrono>
#include <compare>
#include <cstdint>
#include <cstddef>
#include <cstring>
#include <memory>
#include <new>
#include <optional>
#include <utility>
#include <stdexcept>
#include <ostream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include <nlohmann/json.hpp>

namespace GameEntity {

// A date-time as a plain local clock value: the wall-clock reading with no zone attached.
// Text without a designator keeps the reading as written; text ending in "Z" (UTC) or with an
// explicit UTC offset is converted to the device's local wall-clock reading at that instant.
// Compare it with the device's local clock taken as a local_time as well (for example
// std::chrono::local_time built from localtime_r of now), never with system_clock directly.
using ClockValue = std::chrono::local_time<std::chrono::microseconds>;

using Any = nlohmann::ordered_json;  // held as written, never interpreted

// Shared storage of the model: a reference count followed by raw bytes, which the reader fills
// with the text values or the records of one document. A block may keep another one alive (it
// holds one reference to it, dropped when the block itself goes). The count is plain, not
// atomic: the model and every value taken from it live on the main thread only.
class alignas(alignof(std::max_align_t)) ModelBlock {
 public:
  // A block with room for `capacity` bytes; the caller holds its one reference.
  static ModelBlock* create(size_t capacity) {
    return new (::operator new(sizeof(ModelBlock) + capacity)) ModelBlock;
  }

  char* bytes() noexcept { return reinterpret_cast<char*>(this + 1); }
  const char* bytes() const noexcept { return reinterpret_cast<const char*>(this + 1); }
  void retain(size_t count = 1) noexcept { refs_ += count; }
  void release(size_t count = 1) noexcept {
    refs_ -= count;
    // A chain of kept blocks is freed in a loop, not by recursion.
    for (ModelBlock* block = this; block && block->refs_ == 0;) {
      ModelBlock* kept = block->kept_;
      ::operator delete(block);
      if (kept) --kept->refs_;
      block = kept;
    }
  }
  // Takes over one reference to `other`, held until this block is freed. Called once at most.
  void keep(ModelBlock* other) noexcept { kept_ = other; }

 private:
  ModelBlock() = default;
  size_t refs_ = 1;
  ModelBlock* kept_ = nullptr;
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

// Tag of constructors that take over a block reference the caller already holds.
struct AdoptReference {};
// Tag of the Text constructor that holds no block reference.
struct BorrowBlock {};

// Builds a record at `slot` (kRecordHeader + sizeof(T) bytes of `block`, suitably aligned),
// taking over one block reference the caller holds for it.
template <class T>
Owned<T> placeRecord(ModelBlock* block, char* slot, AdoptReference) {
  static_assert(alignof(T) <= kRecordHeader);
  ::new (static_cast<void*>(slot)) ModelBlock*(block);
  T* record = ::new (static_cast<void*>(slot + kRecordHeader)) T();
  return Owned<T>(record);
}

// The same, adding its own block reference.
template <class T>
Owned<T> placeRecord(ModelBlock* block, char* slot) {
  block->retain();
  return placeRecord<T>(block, slot, AdoptReference{});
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
// shared blocks, so a value costs no allocation of its own. A value inside a linked record
// borrows its block: the record's block keeps the document's text alive, so those values cost
// no reference counting either. Every other Text, and every copy or move of any Text, holds a
// reference to its block, so a copy stays valid after the model is gone. Text made from a
// string (code that builds entries by hand) gets a block of its own. It converts to
// std::string and std::string_view.
class Text {
 public:
  Text() = default;
  Text(std::string_view s) { assign(s); }
  Text(const std::string& s) { assign(s); }
  Text(const char* s) { assign(s); }
  // A value in `block`, which must hold [data, data + size); offset below 4 GiB, size below 2 GiB.
  Text(ModelBlock* block, const char* data, size_t size) noexcept
      : block_(block), offset_(static_cast<uint32_t>(data - block->bytes())), size_(static_cast<uint32_t>(size) | kOwns) {
    block_->retain();
  }
  // The same, holding no reference: for a value that lives in a record whose block keeps `block`.
  Text(ModelBlock* block, const char* data, size_t size, BorrowBlock) noexcept
      : block_(block), offset_(static_cast<uint32_t>(data - block->bytes())), size_(static_cast<uint32_t>(size)) {}
  Text(const Text& other) noexcept : block_(other.block_), offset_(other.offset_), size_(other.size_) {
    if (block_) {
      block_->retain();
      size_ |= kOwns;
    }
  }
  Text(Text&& other) noexcept : block_(other.block_), offset_(other.offset_), size_(other.size_) {
    if (!block_) return;
    if (other.size_ & kOwns) {
      other.block_ = nullptr;
      other.offset_ = other.size_ = 0;
    } else {
      block_->retain();  // a borrowed value taken out of its record
      size_ |= kOwns;
    }
  }
  Text& operator=(const Text& other) noexcept {
    if (this != &other) *this = Text(other);
    return *this;
  }
  Text& operator=(Text&& other) noexcept {
    if (this != &other) {
      dropReference();
      ::new (static_cast<void*>(this)) Text(std::move(other));
    }
    return *this;
  }
  ~Text() { dropReference(); }

  const char* data() const noexcept { return block_ ? block_->bytes() + offset_ : ""; }
  size_t size() const noexcept { return size_ & ~kOwns; }
  size_t length() const noexcept { return size(); }
  bool empty() const noexcept { return size() == 0; }
  const char* begin() const noexcept { return data(); }
  const char* end() const noexcept { return data() + size(); }
  std::string_view view() const noexcept { return {data(), size()}; }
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
    if (s.size() >= kOwns) throw std::length_error("GameEntity::Text of 2 GiB or more");
    block_ = ModelBlock::create(s.size());  // adopts the creation reference
    std::memcpy(block_->bytes(), s.data(), s.size());
    size_ = static_cast<uint32_t>(s.size()) | kOwns;
  }

  void dropReference() noexcept {
    if (size_ & kOwns) block_->release();
  }

  friend struct TextMark;
  static constexpr uint32_t kAbsent = UINT32_MAX;  // offset mark of an empty OptionalText
  static constexpr uint32_t kOwns = 0x80000000u;   // size bit: this value holds a block reference

  // 16 bytes: the block, the value's place in it, and whether it holds a reference.
  ModelBlock* block_ = nullptr;
  uint32_t offset_ = 0;
  uint32_t size_ = 0;
};


template <class T>
inline constexpr bool kIsStdOptional = false;
template <class T>
inline constexpr bool kIsStdOptional<std::optional<T>> = true;

// std::optional<T> in the space of a T alone: "no value" is a state of T that no document value
// produces, named by Mark (absent() makes it, is() tells it). A model holds some 200,000 optional
// values, and a separate flag with its padding would add megabytes to every read. Same
// operations and meaning as std::optional<T>.
template <class T, class Mark>
class Slim {
  template <class U>
  static constexpr bool kValueLike = !std::is_same_v<std::remove_cvref_t<U>, Slim> &&
                                     !std::is_same_v<std::remove_cvref_t<U>, std::nullopt_t> &&
                                     !kIsStdOptional<std::remove_cvref_t<U>>;

 public:
  using value_type = T;

  Slim() noexcept : value_(Mark::absent()) {}
  ~Slim() { destroyValue(); }
  Slim(std::nullopt_t) noexcept : Slim() {}
  template <class U = T>
    requires(kValueLike<U> && std::is_constructible_v<T, U &&>)
  Slim(U&& v) : value_(std::forward<U>(v)) {}
  Slim(const std::optional<T>& o) : Slim() {
    if (o) value_ = *o;
  }
  Slim(const Slim& other) : value_(other.value_) {}
  Slim(Slim&& other) noexcept : value_(std::move(other.value_)) {
    if (!has_value()) other.value_ = Mark::absent();
  }
  Slim& operator=(const Slim& other) {
    value_ = other.value_;
    return *this;
  }
  Slim& operator=(Slim&& other) noexcept {
    if (this != &other) {
      value_ = std::move(other.value_);
      if (!has_value()) other.value_ = Mark::absent();
    }
    return *this;
  }
  Slim& operator=(std::nullopt_t) noexcept {
    reset();
    return *this;
  }
  template <class U = T>
    requires(kValueLike<U> && std::is_constructible_v<T, U &&>)
  Slim& operator=(U&& v) {
    value_ = T(std::forward<U>(v));
    return *this;
  }
  Slim& operator=(const std::optional<T>& o) {
    if (o)
      value_ = *o;
    else
      reset();
    return *this;
  }

  bool has_value() const noexcept { return !Mark::is(value_); }
  explicit operator bool() const noexcept { return has_value(); }
  const T& operator*() const noexcept { return value_; }
  T& operator*() noexcept { return value_; }
  const T* operator->() const noexcept { return &value_; }
  T* operator->() noexcept { return &value_; }
  const T& value() const {
    if (!has_value()) throw std::bad_optional_access();
    return value_;
  }
  template <class U>
  T value_or(U&& fallback) const {
    return has_value() ? value_ : T(std::forward<U>(fallback));
  }

  void reset() noexcept { value_ = Mark::absent(); }
  // Builds the value in place when that cannot throw (a borrowed Text stays borrowed only so).
  template <class... Args>
  T& emplace(Args&&... args) {
    if constexpr (std::is_nothrow_constructible_v<T, Args&&...>) {
      destroyValue();
      ::new (static_cast<void*>(&value_)) T(std::forward<Args>(args)...);
    } else {
      value_ = T(std::forward<Args>(args)...);
    }
    return value_;
  }

  operator std::optional<T>() const { return has_value() ? std::optional<T>(value_) : std::nullopt; }
  // Text converts to std::optional<std::string> as well.
  template <class U>
    requires std::is_same_v<U, typename Mark::AlsoAs>
  operator std::optional<U>() const {
    return has_value() ? std::optional<U>(U(value_)) : std::nullopt;
  }

  friend bool operator==(const Slim& a, std::nullopt_t) noexcept { return !a.has_value(); }
  friend bool operator==(const Slim& a, const Slim& b) {
    return a.has_value() == b.has_value() && (!a.has_value() || a.value_ == b.value_);
  }
  template <class U>
    requires(kValueLike<U> && requires(const T& t, const U& u) { bool(t == u); })
  friend bool operator==(const Slim& a, const U& b) {
    return a.has_value() && a.value_ == b;
  }

  friend std::ostream& operator<<(std::ostream& out, const Slim& s)
    requires requires(std::ostream& o, const T& t) { o << t; }
  {
    if (!s.has_value()) return out << "(none)";
    return out << s.value_;
  }

 private:
  // Ends the value's lifetime, skipping the destructor when the value holds nothing to free.
  void destroyValue() noexcept {
    if (!Mark::holdsNothing(value_)) value_.~T();
  }

  // A union member, so that a value holding nothing (most of a model) is not destroyed by call.
  union {
    T value_;
  };
};

struct TextMark {
  using AlsoAs = std::string;
  static Text absent() noexcept {
    Text t;
    t.offset_ = Text::kAbsent;
    return t;
  }
  static bool is(const Text& t) noexcept { return t.offset_ == Text::kAbsent; }
  static bool holdsNothing(const Text& t) noexcept { return !(t.size_ & Text::kOwns); }
};

struct ClockMark {
  using AlsoAs = void;
  static ClockValue absent() noexcept { return ClockValue::min(); }  // far before year 1
  static bool is(const ClockValue& v) noexcept { return v == ClockValue::min(); }
  static bool holdsNothing(const ClockValue&) noexcept { return true; }
};

struct AnyMark {
  using AlsoAs = void;
  static Any absent() noexcept { return Any(Any::value_t::discarded); }  // no document holds it
  static bool is(const Any& v) noexcept { return v.is_discarded(); }
  // Scalars and the absent mark own no memory; their destructor does nothing.
  static bool holdsNothing(const Any& v) noexcept { return !(v.is_structured() || v.is_string() || v.is_binary()); }
};

using OptionalText = Slim<Text, TextMark>;
using OptionalClock = Slim<ClockValue, ClockMark>;
using OptionalAny = Slim<Any, AnyMark>;

struct Data;

// Every record has an empty constructor of its own and an initial value in each member, so
// value-initialising one (as emplace() does) skips zero-filling the whole record first.

struct Pagination {
  Pagination() noexcept {}
  int32_t page = 0;
  int32_t pageSize = 0;
  int32_t pageCount = 0;
  int32_t total = 0;
};

struct Meta {
  Meta() noexcept {}
  std::optional<Pagination> pagination;
};

// Image renditions: the four rendition record types share one set of fields.
struct Rendition {
  Rendition() noexcept {}
  OptionalText name;
  OptionalText hash;
  OptionalText ext;
  OptionalText mime;
  OptionalAny path;
  int32_t width = 0;
  int32_t height = 0;
  double size = 0;
  OptionalText url;
};
using Thumbnail = Rendition;
using Small = Rendition;
using Medium = Rendition;
using Large = Rendition;

struct Formats {
  Formats() noexcept {}
  std::optional<Thumbnail> thumbnail;
  std::optional<Small> small;
  std::optional<Medium> medium;
  std::optional<Large> large;
};

// Links to one file record; a null or absent "data" means nothing is linked.
struct Link {
  Link() noexcept {}
  Owned<Data> data;
};
using Gg = Link;
using Bg = Link;
using GgPackageLink = Link;

// Content of a game entry (first group) or of a file record (second group).
struct Attributes {
  Attributes() noexcept {}
  OptionalText Title;
  OptionalText assetName;
  OptionalClock createdAt;
  OptionalClock updatedAt;
  OptionalClock publishedAt;
  OptionalClock publishDate;
  OptionalText gameid;
  std::optional<Gg> gg;
  std::optional<Bg> bg;
  std::optional<GgPackageLink> ggPrefabAssetBundle;
  OptionalText name;
  OptionalAny alternativeText;
  OptionalAny caption;
  std::optional<int32_t> width;
  std::optional<int32_t> height;
  Owned<Formats> formats;  // null or absent: no record
  OptionalText hash;
  OptionalText ext;
  OptionalText mime;
  double size = 0;
  OptionalText url;
  OptionalAny previewUrl;
  OptionalText provider;
  OptionalAny provider_metadata;
};

// A game entry (element of the top-level "data") or a linked file record.
struct Data {
  Data() noexcept {}
  int32_t id = 0;
  std::optional<Attributes> attributes;
};

struct Root {
  Root() noexcept {}
  std::optional<std::vector<Data>> data;
  std::optional<Meta> meta;
};

}  // namespace GameEntity
