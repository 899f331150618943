#include "catalogue/CatalogueReader.h"

#include <algorithm>
#include <array>
#include <bit>
#include <iterator>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace GameEntity;
using simdjson::dom::element;
using simdjson::dom::element_type;

// Memory of one document's model comes from shared blocks: one allocation per block instead of
// one per value or record. Text and records draw from separate blocks, so a Text kept after the
// model is freed holds no record memory. Blocks grow with the document, up to kMaxBlock.
constexpr size_t kMaxBlock = 64 * 1024;

size_t blockSizeFor(size_t wanted) { return std::clamp<size_t>(wanted, 64, kMaxBlock); }

// Copies n bytes without a library call for the short values most text is made of: two
// overlapping moves of the widest size that fits, reading and writing only [0, n).
inline void copyShort(char* to, const char* from, size_t n) noexcept {
  const auto two = [&](auto word) {
    using Word = decltype(word);
    Word head, tail;
    std::memcpy(&head, from, sizeof(Word));
    std::memcpy(&tail, from + n - sizeof(Word), sizeof(Word));
    std::memcpy(to, &head, sizeof(Word));
    std::memcpy(to + n - sizeof(Word), &tail, sizeof(Word));
  };
  if (n > 32)
    std::memcpy(to, from, n);
  else if (n >= 16) {
    struct Wide {
      uint64_t a, b;
    };
    two(Wide{});
  } else if (n >= 8)
    two(uint64_t{});
  else if (n >= 4)
    two(uint32_t{});
  else if (n > 0) {
    to[0] = from[0];
    to[n / 2] = from[n / 2];
    to[n - 1] = from[n - 1];
  }
}

// The document's text. Each new block keeps the one before, so the newest block keeps all of
// them; the record blocks hold it, which is what lets values inside records borrow their text.
class TextStore {
 public:
  explicit TextStore(size_t documentLength) : blockSize_(blockSizeFor(documentLength)) {}
  TextStore(const TextStore&) = delete;
  TextStore& operator=(const TextStore&) = delete;
  ~TextStore() {
    if (block_) block_->release();
  }

  // Fills `out` with a copy of `s`: borrowing its block, or holding a reference to it.
  void add(std::string_view s, OptionalText& out, bool borrow) {
    if (s.empty()) {
      out.emplace();
      return;
    }
    if (s.size() > left_) {
      const size_t capacity = std::max(blockSize_, s.size());
      ModelBlock* next = ModelBlock::create(capacity);
      if (block_) next->keep(block_);  // takes over this store's reference
      block_ = next;
      next_ = block_->bytes();
      left_ = capacity;
    }
    char* chars = next_;
    copyShort(chars, s.data(), s.size());
    next_ += s.size();
    left_ -= s.size();
    if (borrow)
      out.emplace(block_, chars, s.size(), BorrowBlock{});
    else
      out.emplace(block_, chars, s.size());
  }

  // The newest block, which keeps every other; null when the document had no text.
  ModelBlock* newest() const noexcept { return block_; }

 private:
  size_t blockSize_;
  ModelBlock* block_ = nullptr;
  char* next_ = nullptr;
  size_t left_ = 0;
};

// The document's linked records. Every record holds one reference to its block. Rather than
// counting them one by one (a chain of increments on one word), a new block is given one
// reference per byte at once, a bound no block can exceed since each record takes more than one
// byte; records take them over as they are placed, and the ones left are returned when the
// block is full. The store holds its own reference to every block until the read ends.
class RecordStore {
 public:
  explicit RecordStore(size_t documentLength) : blockSize_(blockSizeFor(documentLength * 2)) {}
  RecordStore(const RecordStore&) = delete;
  RecordStore& operator=(const RecordStore&) = delete;
  ~RecordStore() {
    returnSpare();
    for (ModelBlock* block : blocks_) block->release();
  }

  template <class R>
  Owned<R> make() {
    constexpr size_t kSlot = (kRecordHeader + sizeof(R) + kRecordHeader - 1) / kRecordHeader * kRecordHeader;
    if (kSlot > left_) {
      returnSpare();
      const size_t capacity = std::max(blockSize_, kSlot);
      blocks_.reserve(blocks_.size() + 1);
      ModelBlock* block = ModelBlock::create(capacity);
      blocks_.push_back(block);
      block->retain(capacity);
      spare_ = capacity;
      next_ = block->bytes();
      left_ = capacity;
    }
    char* slot = next_;
    next_ += kSlot;
    left_ -= kSlot;
    --spare_;
    return placeRecord<R>(blocks_.back(), slot, AdoptReference{});
  }

  // Ends a successful read: every record block keeps the document's text.
  void keepText(ModelBlock* text) noexcept {
    if (!text) return;
    for (ModelBlock* block : blocks_) {
      text->retain();
      block->keep(text);
    }
  }

 private:
  void returnSpare() noexcept {
    if (!blocks_.empty() && spare_) blocks_.back()->release(spare_);
    spare_ = 0;
  }

  size_t blockSize_;
  std::vector<ModelBlock*> blocks_;
  char* next_ = nullptr;
  size_t left_ = 0;
  size_t spare_ = 0;  // references given to the newest block and not yet taken by a record
};

// Reading state: the text store, and the failure, filled once; the path is collected
// innermost first while unwinding.
struct Context {
  explicit Context(size_t documentLength) : text(documentLength), records(documentLength) {}

  TextStore text;
  RecordStore records;
  bool inRecord = false;  // reading inside a linked record: its text borrows the text blocks
  std::optional<int> utcOffset;  // the device's; none: the local zone's at each instant
  // Entries of the top-level list that could not be read, each named with why; the first few
  // are kept for the log, the rest only counted.
  std::vector<std::string> skipped;
  size_t skippedCount = 0;
  std::string why;
  std::vector<std::string> path;

  bool fail(std::string reason) {
    why = std::move(reason);
    return false;
  }

  std::string where() const {
    std::string out;
    for (auto it = path.rbegin(); it != path.rend(); ++it) {
      if (!out.empty() && (*it)[0] != '[') out += '.';
      out += *it;
    }
    return out;
  }
};

// A short, printable excerpt of document text for log lines.
std::string excerpt(std::string_view text) {
  constexpr size_t kMax = 40;
  std::string out;
  for (char ch : text.substr(0, kMax)) {
    const auto u = static_cast<unsigned char>(ch);
    out += (u < 0x20 || u == 0x7f) ? '?' : ch;
  }
  if (text.size() > kMax) out += "...";
  return out;
}

bool asciiEqualIgnoreCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

// ---- date-time text ----

bool takeDigits(std::string_view s, size_t& pos, size_t count, int& out) {
  if (pos + count > s.size()) return false;
  int value = 0;
  for (size_t i = 0; i < count; ++i) {
    const char ch = s[pos + i];
    if (ch < '0' || ch > '9') return false;
    value = value * 10 + (ch - '0');
  }
  pos += count;
  out = value;
  return true;
}

bool take(std::string_view s, size_t& pos, char ch) {
  if (pos < s.size() && s[pos] == ch) {
    ++pos;
    return true;
  }
  return false;
}

// Days from 1970-01-01 to a valid proleptic Gregorian date (years 1 to 9999).
constexpr int64_t daysFromCivil(int y, unsigned m, unsigned d) noexcept {
  y -= m <= 2;
  const int era = y / 400;  // y >= 0 here
  const unsigned yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return int64_t{era} * 146097 + doe - 719468;
}
static_assert(daysFromCivil(1970, 1, 1) == 0 && daysFromCivil(2000, 3, 1) == 11017 && daysFromCivil(1, 1, 1) == -719162);

constexpr bool validDate(int y, unsigned m, unsigned d) noexcept {
  constexpr unsigned char kLast[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (y < 1 || m < 1 || m > 12 || d < 1) return false;
  const bool leap = (y & 3) == 0 && (y % 100 != 0 || y % 400 == 0);
  return d <= kLast[m - 1] + unsigned{m == 2 && leap};
}

// The form servers write, "YYYY-MM-DDTHH:MM:SS.mmmZ", read without the general parser's steps;
// anything else (or a value out of range) goes the general way. The 24 characters are checked
// as three words: XOR with the pattern turns a digit into 0..9 and a matching separator into 0.
struct UtcMillisWords {
  uint64_t pattern[3]{}, mask[3]{}, six[3]{};  // little-endian words
};

constexpr UtcMillisWords kUtcMillisWords = [] {
  constexpr char kPattern[] = "0000-00-00T00:00:00.000Z";
  UtcMillisWords w;
  for (size_t i = 0; i < 24; ++i) {
    const bool digit = kPattern[i] == '0';
    const unsigned shift = 8 * (i % 8);
    w.pattern[i / 8] |= uint64_t{static_cast<unsigned char>(kPattern[i])} << shift;
    // Per byte: a digit passes when it and it plus 6 stay below 16 (0..9), a separator when 0.
    w.mask[i / 8] |= uint64_t{digit ? 0xF0u : 0xFFu} << shift;
    w.six[i / 8] |= uint64_t{digit ? 6u : 0u} << shift;
  }
  return w;
}();

std::optional<ClockValue> parseUtcMillis(std::string_view s) {
  if constexpr (std::endian::native != std::endian::little) return std::nullopt;
  if (s.size() != 24) return std::nullopt;
  uint64_t x[3];
  uint64_t bad = 0;
  for (size_t w = 0; w < 3; ++w) {
    std::memcpy(&x[w], s.data() + 8 * w, 8);
    x[w] ^= kUtcMillisWords.pattern[w];
    bad |= (x[w] & kUtcMillisWords.mask[w]) | ((x[w] + kUtcMillisWords.six[w]) & kUtcMillisWords.mask[w]);
  }
  if (bad) return std::nullopt;
  const auto at = [&x](size_t i) { return static_cast<unsigned>((x[i / 8] >> (8 * (i % 8))) & 0xFF); };
  const auto two = [&at](size_t i) { return at(i) * 10 + at(i + 1); };
  const int y = static_cast<int>(two(0) * 100 + two(2));
  const unsigned mo = two(5), d = two(8), hh = two(11), mm = two(14), ss = two(17);
  const unsigned ms = at(20) * 100 + two(21);
  if (hh > 23 || mm > 59 || ss > 59 || !validDate(y, mo, d)) return std::nullopt;
  const int64_t secondsOfDay = int64_t{hh} * 3600 + mm * 60 + ss;
  return ClockValue{std::chrono::microseconds{(daysFromCivil(y, mo, d) * 86400 + secondsOfDay) * 1000000 + int64_t{ms} * 1000}};
}

// The local wall-clock reading at a UTC instant: shifted by `utcOffset` seconds when given,
// otherwise by the local zone's (TZ) offset at that instant.
std::optional<ClockValue> localAt(std::chrono::sys_time<std::chrono::microseconds> instant,
                                  const std::optional<int>& utcOffset) {
  using namespace std::chrono;
  if (utcOffset) return ClockValue{instant.time_since_epoch() + seconds{*utcOffset}};
  const auto whole = floor<seconds>(instant);
  const std::time_t t = static_cast<std::time_t>(whole.time_since_epoch().count());
  std::tm local{};
  if (!localtime_r(&t, &local)) return std::nullopt;
  return ClockValue{instant.time_since_epoch() + seconds{local.tm_gmtoff}};
}

std::optional<ClockValue> parseDateTime(std::string_view s, const std::optional<int>& utcOffset) {
  using namespace std::chrono;
  if (auto fast = parseUtcMillis(s)) return localAt(sys_time<microseconds>{fast->time_since_epoch()}, utcOffset);
  size_t pos = 0;
  int y = 0, mo = 0, d = 0;
  if (!takeDigits(s, pos, 4, y) || !take(s, pos, '-') || !takeDigits(s, pos, 2, mo) ||
      !take(s, pos, '-') || !takeDigits(s, pos, 2, d))
    return std::nullopt;
  const year_month_day ymd{year{y}, month{static_cast<unsigned>(mo)}, day{static_cast<unsigned>(d)}};
  if (y < 1 || !ymd.ok()) return std::nullopt;
  const local_days date{ymd};
  if (pos == s.size()) return ClockValue{date};

  if (!(take(s, pos, 'T') || take(s, pos, 't') || take(s, pos, ' '))) return std::nullopt;
  int hh = 0, mm = 0, ss = 0;
  if (!takeDigits(s, pos, 2, hh) || !take(s, pos, ':') || !takeDigits(s, pos, 2, mm)) return std::nullopt;
  microseconds fraction{0};
  if (take(s, pos, ':')) {
    if (!takeDigits(s, pos, 2, ss)) return std::nullopt;
    if (take(s, pos, '.') || take(s, pos, ',')) {
      // Digits past the sixth are truncated.
      int64_t micros = 0;
      size_t digits = 0;
      while (pos < s.size() && s[pos] >= '0' && s[pos] <= '9') {
        if (digits < 6) micros = micros * 10 + (s[pos] - '0');
        ++digits;
        ++pos;
      }
      if (digits == 0) return std::nullopt;
      for (size_t i = digits; i < 6; ++i) micros *= 10;
      fraction = microseconds{micros};
    }
  }
  if (hh > 23 || mm > 59 || ss > 59) return std::nullopt;
  const auto timeOfDay = hours{hh} + minutes{mm} + seconds{ss};

  if (pos == s.size()) return ClockValue{date} + timeOfDay + fraction;
  if (take(s, pos, 'Z') || take(s, pos, 'z')) {
    if (pos != s.size()) return std::nullopt;
    return localAt(sys_days{ymd} + timeOfDay + fraction, utcOffset);
  }

  // Explicit offset: find the instant, then read the local zone's wall clock at it.
  const char sign = s[pos];
  if (sign != '+' && sign != '-') return std::nullopt;
  ++pos;
  int oh = 0, om = 0;
  if (!takeDigits(s, pos, 2, oh)) return std::nullopt;
  take(s, pos, ':');
  if (!takeDigits(s, pos, 2, om) || pos != s.size() || oh > 14 || om > 59) return std::nullopt;
  const auto offset = (sign == '+' ? 1 : -1) * (hours{oh} + minutes{om});
  return localAt(sys_days{ymd} + timeOfDay - offset + fraction, utcOffset);
}

// ---- values by kind ----

bool readValue(element v, OptionalText& out, Context& c) {
  switch (v.type()) {
    case element_type::STRING:
      c.text.add(v.get_string().value_unsafe(), out, c.inRecord);
      return true;
    case element_type::NULL_VALUE:
      out.reset();
      return true;
    default:
      return c.fail("expected text or null");
  }
}

bool readValue(element v, OptionalClock& out, Context& c) {
  std::string_view s;
  if (v.is_null()) {
    out.reset();
    return true;
  }
  if (v.get_string().get(s)) return c.fail("expected a date-time text or null");
  const std::optional<ClockValue> when = parseDateTime(s, c.utcOffset);
  if (!when) return c.fail("not a date-time: \"" + excerpt(s) + "\"");
  out = *when;
  return true;
}

bool readInt32(element v, int32_t& out, Context& c) {
  constexpr int64_t kMin = std::numeric_limits<int32_t>::min();
  constexpr int64_t kMax = std::numeric_limits<int32_t>::max();
  switch (v.type()) {
    case element_type::INT64: {
      const int64_t n = v.get_int64().value_unsafe();
      if (n < kMin || n > kMax) return c.fail("integer out of 32-bit range");
      out = static_cast<int32_t>(n);
      return true;
    }
    case element_type::UINT64:
      return c.fail("integer out of 32-bit range");
    case element_type::DOUBLE: {
      const double n = v.get_double().value_unsafe();
      if (!(n >= kMin && n <= kMax) || n != std::trunc(n)) return c.fail("expected a 32-bit integer");
      out = static_cast<int32_t>(n);
      return true;
    }
    case element_type::NULL_VALUE:
      return c.fail("null in an integer field");
    default:
      return c.fail("expected an integer");
  }
}

bool readValue(element v, int32_t& out, Context& c) { return readInt32(v, out, c); }

bool readValue(element v, std::optional<int32_t>& out, Context& c) {
  if (v.is_null()) {
    out.reset();
    return true;
  }
  int32_t n = 0;
  if (!readInt32(v, n, c)) return false;
  out = n;
  return true;
}

bool readValue(element v, double& out, Context& c) {
  switch (v.type()) {
    case element_type::INT64:
      out = static_cast<double>(v.get_int64().value_unsafe());
      return true;
    case element_type::UINT64:
      out = static_cast<double>(v.get_uint64().value_unsafe());
      return true;
    case element_type::DOUBLE:
      out = v.get_double().value_unsafe();
      return true;
    case element_type::NULL_VALUE:
      return c.fail("null in a number field");
    default:
      return c.fail("expected a number");
  }
}

// Nesting is already bounded by the parser's depth limit, so recursion here is too.
Any toAny(element v) {
  switch (v.type()) {
    case element_type::ARRAY: {
      Any out = Any::array();
      const simdjson::dom::array items = v.get_array().value_unsafe();
      for (element item : items) out.push_back(toAny(item));
      return out;
    }
    case element_type::OBJECT: {
      Any out = Any::object();
      const simdjson::dom::object fields = v.get_object().value_unsafe();
      for (auto field : fields) out[std::string(field.key)] = toAny(field.value);
      return out;
    }
    case element_type::INT64:
      return v.get_int64().value_unsafe();
    case element_type::UINT64:
      return v.get_uint64().value_unsafe();
    case element_type::DOUBLE:
      return v.get_double().value_unsafe();
    case element_type::STRING:
      return std::string(v.get_string().value_unsafe());
    case element_type::BOOL:
      return v.get_bool().value_unsafe();
    case element_type::NULL_VALUE:
      break;
  }
  return nullptr;
}

bool readValue(element v, OptionalAny& out, Context&) {
  // Null, the usual value here, is built in place rather than through a temporary.
  if (v.is_null())
    out.emplace();
  else
    out = toAny(v);
  return true;
}

// ---- records ----

template <class R>
struct Field {
  std::string_view key;
  bool (*read)(R&, element, Context&);
};

template <class R>
struct Fields;

#define POUNCEO_FIELD(R, name) \
  Field<R> { #name, [](R& r, element v, Context& c) { return readValue(v, r.name, c); } }

template <class R>
bool readRecord(element v, R& out, Context& c);
template <class R>
bool readValue(element v, std::optional<R>& out, Context& c);
template <class R>
bool readValue(element v, Owned<R>& out, Context& c);
bool readValue(element v, std::optional<std::vector<Data>>& out, Context& c);

template <>
struct Fields<Pagination> {
  static constexpr Field<Pagination> list[] = {
      POUNCEO_FIELD(Pagination, page), POUNCEO_FIELD(Pagination, pageSize),
      POUNCEO_FIELD(Pagination, pageCount), POUNCEO_FIELD(Pagination, total)};
};

template <>
struct Fields<Meta> {
  static constexpr Field<Meta> list[] = {POUNCEO_FIELD(Meta, pagination)};
};

template <>
struct Fields<Rendition> {
  static constexpr Field<Rendition> list[] = {
      POUNCEO_FIELD(Rendition, name),  POUNCEO_FIELD(Rendition, hash),  POUNCEO_FIELD(Rendition, ext),
      POUNCEO_FIELD(Rendition, mime),  POUNCEO_FIELD(Rendition, path),  POUNCEO_FIELD(Rendition, width),
      POUNCEO_FIELD(Rendition, height), POUNCEO_FIELD(Rendition, size), POUNCEO_FIELD(Rendition, url)};
};

template <>
struct Fields<Formats> {
  static constexpr Field<Formats> list[] = {
      POUNCEO_FIELD(Formats, thumbnail), POUNCEO_FIELD(Formats, small),
      POUNCEO_FIELD(Formats, medium), POUNCEO_FIELD(Formats, large)};
};

template <>
struct Fields<Link> {
  static constexpr Field<Link> list[] = {POUNCEO_FIELD(Link, data)};
};

template <>
struct Fields<Attributes> {
  static constexpr Field<Attributes> list[] = {
      POUNCEO_FIELD(Attributes, Title),
      POUNCEO_FIELD(Attributes, assetName),
      POUNCEO_FIELD(Attributes, createdAt),
      POUNCEO_FIELD(Attributes, updatedAt),
      POUNCEO_FIELD(Attributes, publishedAt),
      POUNCEO_FIELD(Attributes, publishDate),
      POUNCEO_FIELD(Attributes, gameid),
      POUNCEO_FIELD(Attributes, gg),
      POUNCEO_FIELD(Attributes, bg),
      POUNCEO_FIELD(Attributes, ggPrefabAssetBundle),
      POUNCEO_FIELD(Attributes, name),
      POUNCEO_FIELD(Attributes, alternativeText),
      POUNCEO_FIELD(Attributes, caption),
      POUNCEO_FIELD(Attributes, width),
      POUNCEO_FIELD(Attributes, height),
      POUNCEO_FIELD(Attributes, formats),
      POUNCEO_FIELD(Attributes, hash),
      POUNCEO_FIELD(Attributes, ext),
      POUNCEO_FIELD(Attributes, mime),
      POUNCEO_FIELD(Attributes, size),
      POUNCEO_FIELD(Attributes, url),
      POUNCEO_FIELD(Attributes, previewUrl),
      POUNCEO_FIELD(Attributes, provider),
      POUNCEO_FIELD(Attributes, provider_metadata)};
};

template <>
struct Fields<Data> {
  static constexpr Field<Data> list[] = {POUNCEO_FIELD(Data, id), POUNCEO_FIELD(Data, attributes)};
};

template <>
struct Fields<Root> {
  static constexpr Field<Root> list[] = {POUNCEO_FIELD(Root, data), POUNCEO_FIELD(Root, meta)};
};

#undef POUNCEO_FIELD

// Exact keys are found through a collision-free table hashed on length and first and last
// letters (its multiplier is searched for at compile time): one candidate, one comparison. Only a
// miss falls back to the case-insensitive scan over names of the key's length (ASCII case folding
// keeps the length).
template <class R>
struct KeyIndex {
  static constexpr size_t kCount = std::size(Fields<R>::list);
  static constexpr size_t kMaxLength = 31;
  static constexpr size_t kSlots = 128;
  std::array<uint8_t, kMaxLength + 2> start{};
  std::array<uint8_t, kCount> order{};
  std::array<uint8_t, kSlots> slot{};  // field index + 1, or 0 for empty
  uint32_t multiplier = 0;

  static constexpr size_t hash(uint32_t multiplier, size_t length, char first, char last) noexcept {
    const uint32_t mix = static_cast<uint32_t>(length) | static_cast<uint32_t>(static_cast<unsigned char>(first)) << 8 |
                         static_cast<uint32_t>(static_cast<unsigned char>(last)) << 16;
    return (mix * multiplier) >> (32 - 7);
  }
  static_assert(kSlots == 128);

  constexpr KeyIndex() {
    size_t next = 0;
    for (size_t length = 0; length <= kMaxLength; ++length) {
      start[length] = static_cast<uint8_t>(next);
      for (size_t i = 0; i < kCount; ++i)
        if (Fields<R>::list[i].key.size() == length) order[next++] = static_cast<uint8_t>(i);
    }
    start[kMaxLength + 1] = static_cast<uint8_t>(next);
    for (uint32_t m = 0x9E3779B1u;; m += 0x6A09E668u) {
      slot = {};
      bool clash = false;
      for (size_t i = 0; i < kCount && !clash; ++i) {
        const std::string_view key = Fields<R>::list[i].key;
        const size_t h = hash(m, key.size(), key.front(), key.back());
        clash = slot[h] != 0;
        slot[h] = static_cast<uint8_t>(i + 1);
      }
      if (!clash) {
        multiplier = m;
        break;
      }
    }
  }
};

template <class R>
inline constexpr KeyIndex<R> kKeyIndex{};

template <class Word>
[[gnu::always_inline]] inline Word load(const char* p) noexcept {
  Word w;
  std::memcpy(&w, p, sizeof w);
  return w;
}

// Equality of two byte ranges of one length, by overlapping word loads that stay inside both.
[[gnu::always_inline]] inline bool sameBytes(const char* a, const char* b, size_t size) noexcept {
  if (size >= 8) {
    for (size_t i = 0; i + 8 < size; i += 8)
      if (load<uint64_t>(a + i) != load<uint64_t>(b + i)) return false;
    return load<uint64_t>(a + size - 8) == load<uint64_t>(b + size - 8);
  }
  if (size >= 4)
    return (load<uint32_t>(a) ^ load<uint32_t>(b)) == 0 && load<uint32_t>(a + size - 4) == load<uint32_t>(b + size - 4);
  if (size >= 2)
    return load<uint16_t>(a) == load<uint16_t>(b) && load<uint16_t>(a + size - 2) == load<uint16_t>(b + size - 2);
  return size == 0 || a[0] == b[0];
}

template <class R>
const Field<R>* findField(std::string_view key) {
  using Index = KeyIndex<R>;
  if (key.empty() || key.size() > Index::kMaxLength) return nullptr;
  const auto& index = kKeyIndex<R>;
  const uint8_t candidate = index.slot[Index::hash(index.multiplier, key.size(), key.front(), key.back())];
  if (candidate != 0) {
    const Field<R>& f = Fields<R>::list[candidate - 1];
    if (f.key.size() == key.size() && sameBytes(f.key.data(), key.data(), key.size())) return &f;
  }
  const size_t begin = index.start[key.size()], end = index.start[key.size() + 1];
  for (size_t i = begin; i < end; ++i) {
    const Field<R>& f = Fields<R>::list[index.order[i]];
    if (asciiEqualIgnoreCase(f.key, key)) return &f;
  }
  return nullptr;
}

template <class R>
bool readRecord(element v, R& out, Context& c) {
  simdjson::dom::object object;
  if (v.get_object().get(object)) return c.fail("expected an object or null");
  for (auto member : object) {
    const Field<R>* match = findField<R>(member.key);
    if (!match) continue;
    if (!match->read(out, member.value, c)) {
      c.path.emplace_back(match->key);
      return false;
    }
  }
  return true;
}

template <class R>
bool readValue(element v, std::optional<R>& out, Context& c) {
  if (v.is_null()) {
    out.reset();
    return true;
  }
  return readRecord(v, out.emplace(), c);
}

template <class R>
bool readValue(element v, Owned<R>& out, Context& c) {
  if (v.is_null()) {
    out.reset();
    return true;
  }
  out = c.records.make<R>();
  const bool outer = c.inRecord;
  c.inRecord = true;
  const bool ok = readRecord(v, *out, c);
  c.inRecord = outer;
  return ok;
}

// How a log line names an entry: its position, and its "id" and "Title" where they read.
std::string entryLabel(element item, size_t index) {
  std::string out = "entry " + std::to_string(index);
  int64_t id = 0;
  if (item["id"].get(id) == simdjson::SUCCESS) out += " (id " + std::to_string(id) + ")";
  std::string_view title;
  element attributes;
  if (item["attributes"].get(attributes) == simdjson::SUCCESS &&
      (attributes["Title"].get(title) == simdjson::SUCCESS || attributes["title"].get(title) == simdjson::SUCCESS))
    out += " \"" + excerpt(title) + "\"";
  return out;
}

// The entries of a list are read one by one: an entry that cannot be read is left out (and
// named for the log), so one bad value costs that entry, not the document.
bool readValue(element v, std::optional<std::vector<Data>>& out, Context& c) {
  constexpr size_t kNamedSkips = 20;
  if (v.is_null()) {
    out.reset();
    return true;
  }
  simdjson::dom::array items;
  if (v.get_array().get(items)) return c.fail("expected a list");
  auto& list = out.emplace();
  list.reserve(items.size());
  size_t index = 0;
  for (element item : items) {
    bool ok = item.is_object();
    if (!ok) c.fail("list element is not an object");
    else ok = readRecord(item, list.emplace_back(), c);
    if (!ok) {
      if (item.is_object()) list.pop_back();
      if (c.skipped.size() < kNamedSkips) {
        const std::string where = c.where();
        c.skipped.push_back(entryLabel(item, index) + ": " + (where.empty() ? c.why : c.why + " at " + where));
      }
      ++c.skippedCount;
      c.path.clear();
      c.why.clear();
    }
    ++index;
  }
  return true;
}

void reject(engine::Log& log, const std::string& why) { log.error("Catalogue document rejected: " + why); }

}  // namespace

std::optional<ClockValue> parseCatalogueDateTime(std::string_view text, std::optional<int> utcOffsetSeconds) {
  return parseDateTime(text, utcOffsetSeconds);
}

CatalogueReader::CatalogueReader() {
  // Fix the depth bound now; later growth of the buffers keeps it.
  ready_ = parser_.allocate(simdjson::dom::MINIMAL_DOCUMENT_CAPACITY, kCatalogueMaxDepth) == simdjson::SUCCESS;
}

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

}  // namespace

std::optional<Root> CatalogueReader::read(std::string_view text, engine::Log& log) {
  if (text.substr(0, 3) == kByteOrderMark) text.remove_prefix(3);
  // simdjson reads a little past the end; keep one padded copy buffer between reads.
  if (buffer_.size() < text.size() + simdjson::SIMDJSON_PADDING) buffer_.resize(text.size() + simdjson::SIMDJSON_PADDING);
  std::copy(text.begin(), text.end(), buffer_.begin());
  std::fill_n(buffer_.begin() + static_cast<std::ptrdiff_t>(text.size()), simdjson::SIMDJSON_PADDING, '\0');
  return readPadded(buffer_.data(), text.size(), log);
}

std::optional<Root> CatalogueReader::read(const std::string& text, engine::Log& log) {
  // The read-ahead stays inside the string's allocation and its bytes never affect the result.
  if (text.capacity() - text.size() < simdjson::SIMDJSON_PADDING) return read(std::string_view(text), log);
  const size_t skip = std::string_view(text).substr(0, 3) == kByteOrderMark ? 3 : 0;
  return readPadded(text.data() + skip, text.size() - skip, log);
}

std::optional<Root> CatalogueReader::readPadded(const char* data, size_t size, engine::Log& log) {
  if (!ready_) {
    reject(log, "the JSON parser could not be set up");
    return std::nullopt;
  }
  element top;
  if (const auto error = parser_.parse(data, size, false).get(top)) {
    reject(log, std::string("not valid JSON (") + simdjson::error_message(error) + ")");
    return std::nullopt;
  }
  if (!top.is_object()) {
    reject(log, "the document is not a JSON object");
    return std::nullopt;
  }
  Root root;
  Context c(size);
  c.utcOffset = utcOffset_;
  if (!readRecord(top, root, c)) {
    const std::string where = c.where();
    reject(log, where.empty() ? c.why : c.why + " at " + where);
    return std::nullopt;
  }
  for (const std::string& line : c.skipped) log.warning("Catalogue " + line + "; the entry is left out");
  if (c.skippedCount > c.skipped.size())
    log.warning("Catalogue: " + std::to_string(c.skippedCount - c.skipped.size()) + " more entries left out");
  c.records.keepText(c.text.newest());
  return root;
}

std::optional<Root> readCatalogue(std::string_view text, engine::Log& log) {
  CatalogueReader reader;
  return reader.read(text, log);
}

std::optional<Root> readCatalogue(const std::string& text, engine::Log& log) {
  CatalogueReader reader;
  return reader.read(text, log);
}
