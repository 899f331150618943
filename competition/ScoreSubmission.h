#pragma once
// The score submission exchange with the competition server: POST "/submit_score" with the
// body {"user_id": ID, "score": N} as JSON.
#include <memory>
#include <string>

#include "competition/CompetitionClient.h"
#include "engine/Http.h"

namespace competition {

// {"user_id":"...","score":N}, members in that order.
std::string scoreBodyJson(const std::string& userId, int score);

// Starts the submission POST to baseUrl + "/submit_score". `options` sets the bounds; its
// headers are replaced by the exchange's own.
std::unique_ptr<engine::HttpRequest> postScore(engine::HttpClient& http, const std::string& baseUrl,
                                               const std::string& bodyJson,
                                               engine::HttpOptions options = competitionRequestOptions());

}  // namespace competition
