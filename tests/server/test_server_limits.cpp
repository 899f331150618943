// The server's token buckets and log escaping, on their own with a clock the test sets.
#include <arpa/inet.h>
#include <netinet/in.h>

#include <chrono>
#include <string>

#include <gtest/gtest.h>

#include "server/Limits.h"
#include "server/LogText.h"

namespace {

using server::RateLimiter;
using namespace std::chrono_literals;

TEST(RateLimiter, BurstThenRefillWithTheWaitItTakes) {
  RateLimiter limiter({0.5, 3});  // one token every 2 s
  const auto t0 = RateLimiter::Clock::now();
  for (int i = 0; i < 3; ++i) EXPECT_EQ(limiter.take("a", t0), 0u) << i;
  EXPECT_EQ(limiter.take("a", t0), 2u);
  EXPECT_EQ(limiter.take("b", t0), 0u);  // keys are independent
  EXPECT_EQ(limiter.take("a", t0 + 1s), 1u);
  EXPECT_EQ(limiter.take("a", t0 + 2s), 0u);
  EXPECT_EQ(limiter.take("a", t0 + 2s), 2u);
  // A long pause refills no more than the burst.
  for (int i = 0; i < 3; ++i) EXPECT_EQ(limiter.take("a", t0 + 1h), 0u) << i;
  EXPECT_GT(limiter.take("a", t0 + 1h), 0u);
  EXPECT_EQ(RateLimiter({}).take("a", t0), 0u);  // a rate of 0 is no limit
}

TEST(RateLimiter, MadeUpKeysStayBoundedAndAKeyInUseKeepsItsState) {
  // Every key takes its one token; a full bucket would be dropped first, so these are the
  // buckets that count: the oldest half of a full shard goes, the key that keeps coming stays.
  RateLimiter limiter({0.001, 1}, 1024);
  const auto t0 = RateLimiter::Clock::now();
  ASSERT_EQ(limiter.take("steady", t0), 0u);
  for (int i = 0; i < 100000; ++i) {
    const auto now = t0 + 1ms * (i + 1);
    limiter.take("k" + std::to_string(i), now);
    if (i % 8 == 0) {
      ASSERT_GT(limiter.take("steady", now), 0u) << i;
    }
  }
  EXPECT_LE(limiter.keys(), 1024u);
  EXPECT_GE(limiter.keys(), 256u);
}

TEST(RateLimits, RatesReadAsWritten) {
  struct Case {
    const char* text;
    bool ok;
    double rate, burst;
  };
  const Case cases[] = {
      {"2/20", true, 2, 20}, {"0.5/30", true, 0.5, 30}, {"5", true, 5, 5}, {"off", true, 0, 0}, {"0", true, 0, 0},
      {"", false, 0, 0},     {"2/", false, 0, 0},       {"/3", false, 0, 0}, {"-1/3", false, 0, 0},
      {"2/0.5", false, 0, 0}, {"1e999/2", false, 0, 0}, {"2/3x", false, 0, 0},
  };
  for (const Case& c : cases) {
    auto rate = server::parseRate(c.text);
    ASSERT_EQ(rate.has_value(), c.ok) << c.text;
    if (!rate) continue;
    EXPECT_EQ(rate->perSecond, c.rate) << c.text;
    EXPECT_EQ(rate->burst, c.burst) << c.text;
    EXPECT_EQ(server::parseRate(server::formatRate(*rate))->burst, rate->burst) << c.text;
  }
}

TEST(LogText, EveryCharacterThatCouldBreakOrTurnALineIsEscaped) {
  const std::pair<std::string, std::string> cases[] = {
      {"GET /x\npounceo-server: FAKE", "GET /x\\x0Apounceo-server: FAKE"},
      {"a\rb\tc\x1b[2J\x7f", "a\\x0Db\\x09c\\x1B[2J\\x7F"},
      {std::string("nul\0here", 8), "nul\\x00here"},
      {"back\\slash", "back\\\\slash"},
      {"\xc2\x85next line", "\\u{0085}next line"},
      {"Tom\xe2\x80\xaetxt.exe", "Tom\\u{202E}txt.exe"},
      {"ab\xe2\x80\xa8" "cd", "ab\\u{2028}cd"},
      {"\xff\xc0\x80ok", "\\xFF\\xC0\\x80ok"},
      {"\xd0\x9a\xd0\xbe\xd1\x82 \xf0\x9f\x98\xba", "\xd0\x9a\xd0\xbe\xd1\x82 \xf0\x9f\x98\xba"},  // kept
  };
  for (const auto& [raw, escaped] : cases) EXPECT_EQ(server::escapeForLog(raw), escaped) << escaped;
}

TEST(RateLimits, AddressesKeyByIPv4OrByIPv6Prefix) {
  auto v4 = [](const char* text) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    inet_pton(AF_INET, text, &a.sin_addr);
    return server::addressKey(reinterpret_cast<sockaddr*>(&a));
  };
  auto v6 = [](const char* text) {
    sockaddr_in6 a{};
    a.sin6_family = AF_INET6;
    inet_pton(AF_INET6, text, &a.sin6_addr);
    return server::addressKey(reinterpret_cast<sockaddr*>(&a));
  };
  EXPECT_NE(v4("10.0.0.1"), v4("10.0.0.2"));
  EXPECT_EQ(v6("::ffff:10.0.0.1"), v4("10.0.0.1"));  // an IPv4 client on a dual-stack socket
  EXPECT_EQ(v6("2001:db8:1:2::1"), v6("2001:db8:1:2:ffff::9"));  // one /64, one subscriber
  EXPECT_NE(v6("2001:db8:1:2::1"), v6("2001:db8:1:3::1"));
}

TEST(RateLimits, RefusalsAreSummedUpOnceASecondMostRefusedFirst) {
  server::RefusalTally tally;
  const auto t0 = server::RefusalTally::Clock::now();
  EXPECT_FALSE(tally.summary(t0));
  for (int i = 0; i < 3; ++i) tally.add("registrations from 10.0.0.1");
  tally.add("connections from 10.0.0.2");
  EXPECT_EQ(tally.summary(t0).value_or(""), "refused 3 registrations from 10.0.0.1, 1 connections from 10.0.0.2");
  tally.add("connections from 10.0.0.2");
  EXPECT_FALSE(tally.summary(t0 + std::chrono::milliseconds(500)));  // not a second yet
  // A flood from many addresses stays one bounded line.
  for (int i = 0; i < 10000; ++i) tally.add("registrations from 10.1." + std::to_string(i));
  const std::string line = tally.summary(t0 + std::chrono::seconds(1)).value_or("");
  EXPECT_NE(line.find("more in the last 1 s"), std::string::npos) << line;
  EXPECT_LT(line.size(), 400u) << line;
}

}  // namespace
