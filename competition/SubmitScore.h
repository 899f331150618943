#pragma once
// Sends a finished competition round's score to the competition server.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/Http.h"
#include "engine/Task.h"

namespace engine {
class App;
class UiLabel;
}  // namespace engine

namespace competition {

// A decimal 32-bit integer, the whole text; nullopt otherwise.
std::optional<int> parseScore(std::string_view text);

// Reads the score from `catchesText`, posts it under `userId` to serverUrl + "/submit_score",
// waits frame by frame, then calls `callback` exactly once: false after a connection error or
// an HTTP error status, true on any other end. A score text that is not a number sends 0.
// Run it as a task of the component that owns the label; stopping the task aborts the request.
engine::Task submitScore(engine::App& app, std::string serverUrl, const engine::UiLabel* catchesText,
                         std::string userId, std::function<void(bool)> callback, engine::HttpOptions options);

}  // namespace competition
