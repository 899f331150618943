/*
 * Starts the competition server's HTTP requests and turns their results and reply texts into small
 * records. The client only builds addresses and options and hands each started request to its
 * caller; outcomeOf then sorts how it ended, and the reader for that exchange takes the body text.
 * Readers keep no state between calls: each parses with the bounded parser, checks the top-level
 * shape, then picks members. Fixed records fail on a wrongly typed member, while scores and
 * leaderboard texts fall back to 0 or an empty text.
 */
#include "competition/CompetitionClient.h"

#include <cmath>
#include <limits>

#include "engine/BoundedJson.h"
#include "engine/Url.h"
#include "server/Protocol.h"

namespace competition {

using json = nlohmann::ordered_json;

Outcome outcomeOf(const engine::HttpRequest& request) {
  switch (request.result()) {
    case engine::HttpResult::ConnectionError:
    // A request still under way has no answer to read, so it counts as a lost connection.
    case engine::HttpResult::InProgress: return Outcome::ConnectionError;
    case engine::HttpResult::ProtocolError: return Outcome::ProtocolError;
    default:
      // Redirects are not followed (the player's identifier and name would go wherever one
      // points), so its answer is not the one asked for.
      if (isRedirect(request)) return Outcome::ProtocolError;
      return Outcome::Success;  // including an answer the client failed to process
  }
}

// Looks at the status number alone, so 304 counts as well as 301 or 302.
bool isRedirect(const engine::HttpRequest& request) { return request.status() >= 300 && request.status() < 400; }

std::string failureText(const engine::HttpRequest& request) {
  // The client's own error text wins; the result is empty when there is neither an error nor a
  // redirect.
  if (!request.error().empty()) return request.error();
  if (isRedirect(request)) return "HTTP " + std::to_string(request.status()) + " (a redirect, not followed)";
  return {};
}

std::string encodeQueryValue(std::string_view text) { return engine::percentEncode(text); }

std::string userRequestBody(const std::string& userId, const std::string& name) {
  // The ordered type keeps insertion order; the default json type sorts its keys and would put the
  // name first.
  nlohmann::ordered_json body;
  body[protocol::kUserId] = userId;
  body[protocol::kName] = name;
  // Invalid UTF-8 (never typed, but possible from automation) is replaced rather than thrown on.
  return engine::dumpJson(body);
}

namespace {

// A member read for a fixed record: absent or null keeps the default; a wrong type fails.
bool readBool(const json& obj, const char* key, bool& out) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return true;
  // Nothing is converted: a 1 or a "true" in quotes fails. `out` is written only for a real
  // boolean.
  if (!it->is_boolean()) return false;
  out = it->get<bool>();
  return true;
}

bool readText(const json& obj, const char* key, std::string& out) {
  auto it = obj.find(key);
  if (it == obj.end() || it->is_null()) return true;
  if (!it->is_string()) return false;
  out = it->get<std::string>();
  return true;
}

// A tree read of an integer: numbers are clamped to 32 bits, anything else reads as 0.
int32_t treeInt(const json& obj, const char* key) {
  // An item of the top-scores array may be any JSON value; one that is no object gives 0 here.
  if (!obj.is_object()) return 0;
  auto it = obj.find(key);
  if (it == obj.end()) return 0;
  constexpr auto lo = std::numeric_limits<int32_t>::min();
  constexpr auto hi = std::numeric_limits<int32_t>::max();
  // Must come before the is_number_integer test, which holds for unsigned numbers too: a value
  // past the int64 range would turn negative there and clamp to the wrong end. Here 3000000000
  // gives 2147483647.
  if (it->is_number_unsigned()) {
    const auto v = it->get<uint64_t>();
    return v > static_cast<uint64_t>(hi) ? hi : static_cast<int32_t>(v);
  }
  if (it->is_number_integer()) {
    const auto v = it->get<int64_t>();
    return v < lo ? lo : v > hi ? hi : static_cast<int32_t>(v);
  }
  if (it->is_number_float()) {
    const double v = it->get<double>();
    // NaN would fail both comparisons below and reach the cast, which is undefined for it.
    // Infinities read as 0 too, not as a limit.
    if (!std::isfinite(v)) return 0;
    // Limits are tested before the cast, which is undefined out of range; in range it drops the
    // fraction, so 12.9 gives 12.
    return v <= lo ? lo : v >= hi ? hi : static_cast<int32_t>(v);
  }
  return 0;
}

// A tree read of a text: strings as they are, numbers and booleans as their JSON text.
std::string treeText(const json& obj, const char* key) {
  if (!obj.is_object()) return {};
  auto it = obj.find(key);
  if (it == obj.end()) return {};
  if (it->is_string()) return it->get<std::string>();
  if (it->is_number() || it->is_boolean()) return engine::dumpJson(*it);
  return {};
}

}  // namespace

ControlFile readControlFile(std::string_view body) {
  ControlFile out;
  auto doc = engine::parseBoundedJson<json>(body);
  if (!doc || !(doc->is_object() || doc->is_array())) return out;  // Unreadable
  // An array gets this far too, but has no members, so it ends as NotAvailable.
  out.kind = ControlFile::Kind::NotAvailable;
  if (doc->is_object()) {
    auto it = doc->find(protocol::kCompetitionAvailable);
    if (it != doc->end()) {
      // A string is kept without its quotes, so "true" in quotes and a bare true give the same
      // memberText; only the bare one makes the kind Available.
      out.memberText = it->is_string() ? it->get<std::string>() : engine::dumpJson(*it);
      if (it->is_boolean() && it->get<bool>()) out.kind = ControlFile::Kind::Available;
    }
  }
  return out;
}

std::optional<UserExistsResponse> readUserExists(std::string_view body) {
  auto doc = engine::parseBoundedJson<json>(body);
  if (!doc || !doc->is_object()) return std::nullopt;
  UserExistsResponse r;
  if (!readBool(*doc, protocol::kUserExists, r.user_exists)) return std::nullopt;
  return r;
}

std::optional<UserBanInfo> readUserBanInfo(std::string_view body) {
  auto doc = engine::parseBoundedJson<json>(body);
  if (!doc || !doc->is_object()) return std::nullopt;
  UserBanInfo r;
  if (!readText(*doc, protocol::kStatus, r.status) || !readText(*doc, protocol::kMessage, r.message) ||
      !readBool(*doc, protocol::kUserExists, r.user_exists) || !readBool(*doc, protocol::kBanned, r.banned))
    return std::nullopt;
  return r;
}

std::optional<std::vector<LeaderboardEntry>> readTopScores(std::string_view body, bool* truncated) {
  // Set before the first return, so the caller's flag is defined even when the reply fails to
  // read.
  if (truncated) *truncated = false;
  auto doc = engine::parseBoundedJson<json>(body);
  if (!doc || !doc->is_array()) return std::nullopt;
  std::vector<LeaderboardEntry> rows;
  rows.reserve(std::min(doc->size(), kMaxLeaderboardRows));
  for (const json& item : *doc) {
    // Tested before a row is added: exactly 5000 items leave the flag false, and item 5001 sets
    // it.
    if (rows.size() == kMaxLeaderboardRows) {
      if (truncated) *truncated = true;
      break;
    }
    std::optional<std::string> userId;
    // Keeps a missing identifier apart from an empty one: no member gives no value, a null member
    // gives an empty text.
    if (item.is_object() && item.contains(protocol::kUserId)) userId = treeText(item, protocol::kUserId);
    rows.emplace_back(treeText(item, protocol::kName), treeInt(item, protocol::kScore), std::move(userId));
  }
  return rows;
}

std::optional<int> readUserScore(std::string_view body) {
  auto doc = engine::parseBoundedJson<json>(body);
  if (!doc || !doc->is_object()) return std::nullopt;
  // A score of null or of a wrong type also gives 0, so the caller can't tell it from a real 0.
  return treeInt(*doc, protocol::kScore);
}

// Sets no body bound, because options() gives each request its own.
engine::HttpOptions competitionRequestOptions() {
  engine::HttpOptions o;
  o.connectTimeoutSeconds = 15;
  o.stallTimeoutSeconds = 30;
  o.deadlineSeconds = kExchangeDeadlineSeconds;
  return o;
}

// Keeps a reference to the HTTP client, which must therefore outlive this object.
CompetitionClient::CompetitionClient(engine::HttpClient& http, std::string baseUrl, engine::HttpOptions bounds)
    : http_(http), baseUrl_(std::move(baseUrl)), bounds_(std::move(bounds)) {
  while (!baseUrl_.empty() && baseUrl_.back() == '/') baseUrl_.pop_back();
}

namespace {

// path?user_id=ID below the base address.
std::string playerUrl(const std::string& base, const char* path, const std::string& userId) {
  // Encoding keeps an identifier inside its value: "a&b" goes out as "a%26b" instead of starting
  // another parameter.
  return base + path + "?" + protocol::kUserId + "=" + encodeQueryValue(userId);
}

}  // namespace

std::string CompetitionClient::controlFileUrl() const { return baseUrl_ + protocol::kControlFilePath; }
std::string CompetitionClient::registrationUrl() const { return baseUrl_ + protocol::kRegistrationPath; }
std::string CompetitionClient::banCheckUrl(const std::string& userId) const {
  return playerUrl(baseUrl_, protocol::kBanCheckPath, userId);
}
std::string CompetitionClient::topScoresUrl(const std::string& userId) const {
  return playerUrl(baseUrl_, protocol::kTopScoresPath, userId);
}
std::string CompetitionClient::userScoreUrl(const std::string& userId) const {
  return playerUrl(baseUrl_, protocol::kUserScorePath, userId);
}

// The shared bounds, with this reply's body bound.
engine::HttpOptions CompetitionClient::options(size_t maxBody, bool jsonHeader) const {
  engine::HttpOptions o = bounds_;
  o.maxBodyBytes = maxBody;
  // Headers given with the constructor's bounds are dropped here, so they never reach a request.
  o.headers.clear();
  if (jsonHeader) o.headers.push_back("Content-Type: application/json");
  return o;
}

std::unique_ptr<engine::HttpRequest> CompetitionClient::getControlFile() {
  return http_.get(controlFileUrl(), options(kMaxReplyBytes, false));
}

std::unique_ptr<engine::HttpRequest> CompetitionClient::postRegistration(const std::string& body) {
  // The content type is passed as its own argument, so options() is told not to add the header.
  return http_.post(registrationUrl(), body, "application/json", options(kMaxReplyBytes, false));
}

std::unique_ptr<engine::HttpRequest> CompetitionClient::getBanCheck(const std::string& userId) {
  return http_.get(banCheckUrl(userId), options(kMaxReplyBytes, false));
}

std::unique_ptr<engine::HttpRequest> CompetitionClient::getTopScores(const std::string& userId) {
  // The larger bound leaves about 209 bytes a row at 5000 rows; longer rows reach the byte bound
  // first, and the whole request then fails instead of being cut.
  return http_.get(topScoresUrl(userId), options(kMaxTopScoresBytes, true));
}

std::unique_ptr<engine::HttpRequest> CompetitionClient::getUserScore(const std::string& userId) {
  return http_.get(userScoreUrl(userId), options(kMaxReplyBytes, true));
}

}  // namespace competition
