/*
 * Builds the JSON body of a score submission and starts the POST that carries it. The body passes
 * between the two steps as plain text, so a caller can log exactly what is sent.
 */
#include "competition/ScoreSubmission.h"

#include <nlohmann/json.hpp>

#include "competition/CompetitionClient.h"
#include "server/Protocol.h"

namespace competition {

std::string scoreBodyJson(const std::string& userId, int score) {
  // The ordered type keeps insertion order; the plain json type would sort the keys and put the
  // score first.
  nlohmann::ordered_json body;
  body[protocol::kUserId] = userId;
  body[protocol::kScore] = score;
  // Replace invalid UTF-8 rather than throw: the identifier comes from the preferences store.
  return body.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::unique_ptr<engine::HttpRequest> postScore(engine::HttpClient& http, const std::string& baseUrl,
                                               const std::string& bodyJson, engine::HttpOptions options) {
  options.headers.clear();
  return http.post(baseUrl + protocol::kSubmitScorePath, bodyJson, "application/json", std::move(options));
}

}  // namespace competition
