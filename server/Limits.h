#pragma once
// Rate limits for outside clients: token buckets keyed by client address or player, and a
// count of each address's open connections. Every check is a hash lookup under one of a few
// shard locks, so refusing a request costs far less than serving it.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include <sys/socket.h>

namespace server {

// A bucket's refill per second and its size; a rate of 0 is no limit.
struct Rate {
  double perSecond = 0;
  double burst = 0;
  bool limits() const { return perSecond > 0; }
};

// "RATE/BURST" (tokens per second, bucket size; "0.5/30"), "RATE" (burst = rate), or "off".
std::optional<Rate> parseRate(std::string_view text);
std::string formatRate(const Rate& rate);

struct LimitOptions {
  // Registrations and submissions, per client address, checked before the body is read.
  Rate registrationsPerAddress{2, 20};
  Rate submissionsPerAddress{100, 1000};
  // Submissions per player identifier: a round takes 30 s, so this leaves room for retries.
  Rate submissionsPerPlayer{0.5, 30};
  // New connections per address, and connections one address may hold open at once (0: any).
  Rate connectionsPerAddress{50, 500};
  unsigned openConnectionsPerAddress = 512;
  // Proxies or load balancers in front (numeric addresses): their connections are not limited,
  // and the client of their requests is the last address of X-Forwarded-For, the one the proxy
  // added. From any other peer the header is ignored, so it cannot be forged past the limits.
  std::vector<std::string> trustedProxies;

  // Every per-address limit lifted: for load generators that all run on one address.
  void liftAddressLimits() {
    registrationsPerAddress = submissionsPerAddress = connectionsPerAddress = Rate{};
    openConnectionsPerAddress = 0;
  }
};

// What the limits key a client by: an IPv4 address, or an IPv6 address's /64 prefix (one
// subscriber's share). Raw bytes; empty for an address of another family.
std::string addressKey(const sockaddr* address);
// The address in its usual text form, for logs.
std::string addressText(const sockaddr* address);
// A numeric IPv4 or IPv6 address; nothing when the text is not one.
std::optional<sockaddr_storage> parseAddress(std::string_view text);

// Token buckets for any number of keys, in bounded memory: a full bucket holds no state, so
// when a shard is full its full buckets go first; past that, the oldest half of the shard is
// dropped (those keys start again from a full bucket).
class RateLimiter {
 public:
  using Clock = std::chrono::steady_clock;
  explicit RateLimiter(Rate rate, size_t maxKeys = 1u << 16);

  // 0 when a token was taken; otherwise the whole seconds (at least 1) until one is there.
  unsigned take(std::string_view key, Clock::time_point now = Clock::now());
  const Rate& rate() const { return rate_; }
  size_t keys() const;

 private:
  struct Bucket {
    double tokens = 0;
    Clock::time_point at;
  };
  struct Shard {
    mutable std::mutex mutex;
    std::unordered_map<std::string, Bucket> buckets;
  };
  void makeRoom(Shard& shard, Clock::time_point now);

  Rate rate_;
  size_t maxPerShard_;
  std::vector<Shard> shards_;
};

// Open connections per address.
class ConnectionCounter {
 public:
  explicit ConnectionCounter(unsigned maxPerKey) : max_(maxPerKey) {}
  // False (nothing counted) when the key already holds its share.
  bool open(const std::string& key);
  void close(const std::string& key);

 private:
  unsigned max_;
  std::mutex mutex_;
  std::unordered_map<std::string, unsigned> open_;
};

// Counts refusals by kind for a summary line at most every `every`, so a flood does not
// cost a log line per refused request.
class RefusalTally {
 public:
  using Clock = std::chrono::steady_clock;
  explicit RefusalTally(std::chrono::milliseconds every = std::chrono::seconds(1)) : every_(every) {}
  void add(std::string_view what);
  // "refused N what, M other ... in the last S s" (the five most refused, then the rest) when
  // refusals are counted and the last summary is at least `every` old; otherwise nothing.
  std::optional<std::string> summary(Clock::time_point now = Clock::now());

 private:
  static constexpr size_t kMaxKinds = 256;  // past it (a spread of addresses) they count as others
  std::chrono::milliseconds every_;
  std::mutex mutex_;
  std::unordered_map<std::string, uint64_t> counts_;
  uint64_t others_ = 0;
  Clock::time_point last_{};
};

}  // namespace server
