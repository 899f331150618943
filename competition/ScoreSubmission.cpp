#include "competition/ScoreSubmission.h"

#include <nlohmann/json.hpp>

#include "competition/CompetitionClient.h"

namespace competition {

std::string scoreBodyJson(const std::string& userId, int score) {
  nlohmann::ordered_json body;
  body["user_id"] = userId;
  body["score"] = score;
  // Replace invalid UTF-8 rather than throw: the identifier comes from the preferences store.
  return body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::unique_ptr<engine::HttpRequest> postScore(engine::HttpClient& http, const std::string& baseUrl,
                                               const std::string& bodyJson, engine::HttpOptions options) {
  options.headers.clear();
  return http.post(baseUrl + "/submit_score", bodyJson, "application/json", std::move(options));
}

}  // namespace competition
