#pragma once
// The exchanges with the competition server: requests over the engine's HTTP client, and
// readers that turn each reply into what the game relies on. Readers never throw: a reply
// that does not read gives an empty optional (or the stated default) and a reason.
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "competition/LeaderboardEntry.h"
#include "engine/Http.h"

namespace competition {

// How an exchange ended, as the callers tell it apart.
enum class Outcome {
  Success,          // any end with an HTTP answer that is not an error status
  ConnectionError,  // no HTTP answer (refused, time-out, stall, body too large)
  ProtocolError,    // the server answered with an HTTP error status or a redirect
};
// A redirect counts as a protocol error: the game does not follow it.
Outcome outcomeOf(const engine::HttpRequest& request);
bool isRedirect(const engine::HttpRequest& request);
// The platform's error text, or what a redirect answered, for the log.
std::string failureText(const engine::HttpRequest& request);

// Bounds on a reply's body size (past it the request ends as a connection error).
inline constexpr size_t kMaxReplyBytes = 64u * 1024u;
inline constexpr size_t kMaxTopScoresBytes = 1024u * 1024u;
// Every exchange ends as a connection error this long after its start, however slowly the
// reply trickles in.
inline constexpr long kExchangeDeadlineSeconds = 45;
// Every competition request ends as a connection error when connecting takes longer than
// 15 s, no data arrives for 30 s, or it has not finished 45 s after its start.
engine::HttpOptions competitionRequestOptions();

// Rows shown at most from one top-scores reply; the rest are dropped with a warning.
inline constexpr size_t kMaxLeaderboardRows = 5000;

// Percent-encodes everything but unreserved characters (RFC 3986), for query values.
std::string encodeQueryValue(std::string_view text);

// Registration body {"user_id", "name"}, members in that order.
std::string userRequestBody(const std::string& userId, const std::string& name);

// Reply records read by member name; a missing member keeps its default.
struct UserExistsResponse {
  bool user_exists = false;
};
struct UserBanInfo {
  std::string status;
  std::string message;
  bool user_exists = false;
  bool banned = false;
};

// The control file's answer.
struct ControlFile {
  enum class Kind { Available, NotAvailable, Unreadable } kind = Kind::Unreadable;
  std::string memberText;  // "isCompetitionAvaliable" as JSON text, empty when missing
};

ControlFile readControlFile(std::string_view body);
// Nothing when the reply is not an object or a known member has the wrong type.
std::optional<UserExistsResponse> readUserExists(std::string_view body);
std::optional<UserBanInfo> readUserBanInfo(std::string_view body);
// Nothing when the reply is not a JSON array. `truncated` tells that rows past the bound were dropped.
std::optional<std::vector<LeaderboardEntry>> readTopScores(std::string_view body, bool* truncated = nullptr);
// Nothing when the reply is not a JSON object; a missing "score" reads as 0.
std::optional<int> readUserScore(std::string_view body);

// One call per exchange. Every request has the connection (15 s), stall (30 s) and overall
// (45 s) bounds and a bounded body.
class CompetitionClient {
 public:
  // `bounds` gives every request's time-outs and deadline (tests shorten them); each request
  // sets its own body bound and headers.
  CompetitionClient(engine::HttpClient& http, std::string baseUrl, engine::HttpOptions bounds = competitionRequestOptions());

  const std::string& baseUrl() const { return baseUrl_; }
  std::string controlFileUrl() const;
  std::string registrationUrl() const;
  std::string banCheckUrl(const std::string& userId) const;
  std::string topScoresUrl(const std::string& userId) const;
  std::string userScoreUrl(const std::string& userId) const;

  std::unique_ptr<engine::HttpRequest> getControlFile();
  std::unique_ptr<engine::HttpRequest> postRegistration(const std::string& body);
  std::unique_ptr<engine::HttpRequest> getBanCheck(const std::string& userId);
  std::unique_ptr<engine::HttpRequest> getTopScores(const std::string& userId);
  std::unique_ptr<engine::HttpRequest> getUserScore(const std::string& userId);

 private:
  engine::HttpOptions options(size_t maxBody, bool jsonHeader) const;
  engine::HttpClient& http_;
  std::string baseUrl_;
  engine::HttpOptions bounds_;
};

}  // namespace competition
