/*
 * Turns the text of a score label into a submitted score: the text is parsed, wrapped in a JSON
 * body and posted, and the finished request is sorted into failure or acceptance for the callback.
 * The label is read once, before the wait, so later changes to it do not affect what is sent.
 */
#include "competition/SubmitScore.h"

#include <charconv>

#include "competition/CompetitionClient.h"
#include "competition/ScoreSubmission.h"
#include "engine/App.h"
#include "engine/Ui.h"

namespace competition {

namespace {
// Replies are logged, but a long one only in part.
constexpr size_t kMaxLoggedReply = 2000;
}  // namespace

std::optional<int> parseScore(std::string_view text) {
  int value = 0;
  const char* end = text.data() + text.size();
  // Parsing stops at the first character that does not fit, so p != end rejects "12a"; a value out
  // of range such as "2147483648" sets ec. "-5" is accepted, " 5" and "+5" are not.
  auto [p, ec] = std::from_chars(text.data(), end, value);
  if (text.empty() || ec != std::errc() || p != end) return std::nullopt;
  return value;
}

engine::Task submitScore(engine::App& app, std::string serverUrl, const engine::UiLabel* catchesText,
                         std::string userId, std::function<void(bool)> callback, engine::HttpOptions options) {
  // A null label counts as empty text, which fails to parse and so sends 0.
  const std::string text = catchesText ? catchesText->text() : std::string();
  std::optional<int> score = parseScore(text);
  if (!score) app.log().warning("The score \"" + text + "\" is not a number; submitting 0");
  const std::string body = scoreBodyJson(userId, score.value_or(0));
  app.log().info(body);

  std::unique_ptr<engine::HttpRequest> request = postScore(app.http(), serverUrl, body, std::move(options));
  co_await *request;

  bool accepted = false;
  switch (outcomeOf(*request)) {
    case Outcome::ConnectionError:
      app.log().error("Error: " + request->error());
      break;
    case Outcome::ProtocolError:
      // A redirect is not followed, so the score was not taken: say which answer came.
      if (isRedirect(*request)) app.log().error("Protocol error - " + failureText(*request));
      else app.log().error("Protocol error");
      break;
    // The reply's content is logged but not examined: reaching this branch is what counts as
    // accepted.
    default: {
      const std::string& reply = request->body();
      if (reply.size() <= kMaxLoggedReply)
        app.log().info("Received: " + reply);
      else
        app.log().info("Received: " + reply.substr(0, kMaxLoggedReply) + "... (" + std::to_string(reply.size()) +
                       " bytes)");
      accepted = true;
      break;
    }
  }
  // Releases the request before the callback runs, so it is not held during whatever the callback
  // does.
  request.reset();
  if (callback) callback(accepted);
}

}  // namespace competition
