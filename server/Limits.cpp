/*
 * Turns rate settings and socket addresses into the values limits work on, then counts clients
 * against them. A caller derives a key with addressKey and passes it to RateLimiter::take, which
 * spends a token, or to ConnectionCounter, where a successful open is paired with a later close.
 * Refusals gather by kind in RefusalTally until summary drains them into one log line. The limiter
 * locks per shard; the counter and the tally hold one mutex each.
 */
#include "server/Limits.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>

namespace server {

namespace {

// Also divides the key budget: the default 65536 keys leave 4096 buckets to a shard.
constexpr size_t kShards = 16;

std::optional<double> parseNumber(std::string_view text) {
  double value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  // The number must fill the whole text, so "5x" and "" fail; from_chars also accepts "inf" and
  // "nan", which isfinite turns away.
  if (ec != std::errc() || end != text.data() + text.size() || !std::isfinite(value) || value < 0) return std::nullopt;
  return value;
}

std::string shortNumber(double v) {
  char text[32];
  std::snprintf(text, sizeof text, "%g", v);
  return text;
}

}  // namespace

std::optional<Rate> parseRate(std::string_view text) {
  if (text == "off" || text == "0") return Rate{};
  const size_t slash = text.find('/');
  auto rate = parseNumber(text.substr(0, slash));
  auto burst = slash == std::string_view::npos ? rate : parseNumber(text.substr(slash + 1));
  // A burst under 1 could never hold a whole token and would refuse everything, so "0.5" alone
  // fails (its burst is also 0.5) while "0.5/30" passes.
  if (!rate || !burst || *rate <= 0 || *burst < 1) return std::nullopt;
  return Rate{*rate, *burst};
}

std::string formatRate(const Rate& rate) {
  return rate.limits() ? shortNumber(rate.perSecond) + "/" + shortNumber(rate.burst) : "off";
}

std::string addressKey(const sockaddr* address) {
  if (address == nullptr) return {};
  if (address->sa_family == AF_INET) {
    const auto* v4 = reinterpret_cast<const sockaddr_in*>(address);
    // The length is explicit because the raw bytes may include zeros. IPv4 keys have 4 bytes and
    // IPv6 keys 8, so the two never collide.
    return std::string(reinterpret_cast<const char*>(&v4->sin_addr), 4);
  }
  if (address->sa_family == AF_INET6) {
    const auto* v6 = reinterpret_cast<const sockaddr_in6*>(address);
    const auto* bytes = reinterpret_cast<const char*>(&v6->sin6_addr);
    // An IPv4 client on a dual-stack socket counts as that IPv4 address.
    if (IN6_IS_ADDR_V4MAPPED(&v6->sin6_addr)) return std::string(bytes + 12, 4);
    return std::string(bytes, 8);
  }
  return {};
}

std::string addressText(const sockaddr* address) {
  // Stays "?" for a null address or another family.
  char text[INET6_ADDRSTRLEN] = "?";
  if (address != nullptr && address->sa_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(address)->sin_addr, text, sizeof text);
  } else if (address != nullptr && address->sa_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(address)->sin6_addr, text, sizeof text);
  }
  return text;
}

std::optional<sockaddr_storage> parseAddress(std::string_view text) {
  const std::string s(text);
  sockaddr_storage out{};
  auto* v4 = reinterpret_cast<sockaddr_in*>(&out);
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&out);
  if (inet_pton(AF_INET, s.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    return out;
  }
  if (inet_pton(AF_INET6, s.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    return out;
  }
  return std::nullopt;
}

RateLimiter::RateLimiter(Rate rate, size_t maxKeys)
    : rate_(rate), maxPerShard_(std::max<size_t>(1, maxKeys / kShards)), shards_(kShards) {}

// Buckets refill lazily, from the time since their last use. At 0.5/30 a new key can take 30
// tokens at once; the next call finds 0 left and returns ceil(1 / 0.5) = 2 seconds.
unsigned RateLimiter::take(std::string_view key, Clock::time_point now) {
  if (!rate_.limits()) return 0;
  Shard& shard = shards_[std::hash<std::string_view>{}(key) % shards_.size()];
  std::lock_guard lock(shard.mutex);
  auto it = shard.buckets.find(std::string(key));
  if (it == shard.buckets.end()) {
    if (shard.buckets.size() >= maxPerShard_) makeRoom(shard, now);
    it = shard.buckets.emplace(std::string(key), Bucket{rate_.burst, now}).first;
  }
  Bucket& b = it->second;
  const double elapsed = std::chrono::duration<double>(now - b.at).count();
  // The default `now` is read before the lock is taken, so another thread may already have stored
  // a later time; a negative interval must not remove tokens.
  b.tokens = std::min(rate_.burst, b.tokens + std::max(0.0, elapsed) * rate_.perSecond);
  b.at = now;
  if (b.tokens >= 1) {
    b.tokens -= 1;
    return 0;
  }
  return static_cast<unsigned>(std::max(1.0, std::ceil((1 - b.tokens) / rate_.perSecond)));
}

// The caller holds the shard's lock.
void RateLimiter::makeRoom(Shard& shard, Clock::time_point now) {
  // A bucket refilled by now is the same as no bucket.
  std::erase_if(shard.buckets, [&](const auto& entry) {
    const Bucket& b = entry.second;
    return b.tokens + std::chrono::duration<double>(now - b.at).count() * rate_.perSecond >= rate_.burst;
  });
  if (shard.buckets.size() < maxPerShard_) return;
  // Many keys at once (a spread of addresses or made-up players): the oldest half goes.
  std::vector<Clock::time_point> ages;
  ages.reserve(shard.buckets.size());
  for (const auto& [key, b] : shard.buckets) ages.push_back(b.at);
  // The shard is at its limit here, which is at least 1, so `ages` is not empty and `middle` can
  // be dereferenced.
  auto middle = ages.begin() + static_cast<std::ptrdiff_t>(ages.size() / 2);
  std::nth_element(ages.begin(), middle, ages.end());
  const Clock::time_point cut = *middle;
  std::erase_if(shard.buckets, [&](const auto& entry) { return entry.second.at < cut; });
}

// Shards are locked one after another, so under concurrent takes the sum is approximate.
size_t RateLimiter::keys() const {
  size_t n = 0;
  for (const Shard& s : shards_) {
    std::lock_guard lock(s.mutex);
    n += s.buckets.size();
  }
  return n;
}

bool ConnectionCounter::open(const std::string& key) {
  if (max_ == 0) return true;
  std::lock_guard lock(mutex_);
  // A missing key starts at 0, and max_ is at least 1 here, so a refusal never leaves an empty
  // entry behind.
  unsigned& n = open_[key];
  if (n >= max_) return false;
  ++n;
  return true;
}

// Call once for each open that returned true; closing after a refused open would release another
// connection's place.
void ConnectionCounter::close(const std::string& key) {
  if (max_ == 0) return;
  std::lock_guard lock(mutex_);
  auto it = open_.find(key);
  if (it == open_.end()) return;
  if (--it->second == 0) open_.erase(it);
}

void RefusalTally::add(std::string_view what) {
  std::lock_guard lock(mutex_);
  auto it = counts_.find(std::string(what));
  if (it != counts_.end()) {
    ++it->second;
  } else if (counts_.size() < kMaxKinds) {
    counts_.emplace(what, 1);
  } else {
    ++others_;
  }
}

std::optional<std::string> RefusalTally::summary(Clock::time_point now) {
  std::lock_guard lock(mutex_);
  if ((counts_.empty() && others_ == 0) || now - last_ < every_) return std::nullopt;
  std::vector<std::pair<std::string, uint64_t>> most(counts_.begin(), counts_.end());
  const size_t shown = std::min<size_t>(5, most.size());
  // Only the listed kinds need ordering; the others are just summed. Counts 9, 7, 5, 4, 2, 1, 1
  // list five kinds, then "2 more".
  std::partial_sort(most.begin(), most.begin() + static_cast<std::ptrdiff_t>(shown), most.end(),
                    [](const auto& a, const auto& b) { return a.second > b.second; });
  std::string line = "refused";
  uint64_t rest = others_;
  for (size_t i = 0; i < most.size(); ++i) {
    if (i < shown) {
      line += (i == 0 ? " " : ", ") + std::to_string(most[i].second) + " " + most[i].first;
    } else {
      rest += most[i].second;
    }
  }
  if (rest > 0) line += (shown == 0 ? " " : ", ") + std::to_string(rest) + " more";
  const double since = std::chrono::duration<double>(now - last_).count();
  // The first summary has no earlier one to measure from, so it names no interval.
  if (last_ != Clock::time_point{} && since < 3600) line += " in the last " + shortNumber(std::round(since * 10) / 10) + " s";
  counts_.clear();
  others_ = 0;
  last_ = now;
  return line;
}

}  // namespace server
