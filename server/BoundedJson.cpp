/*
 * Parses and writes JSON text. parseBoundedJson first scans the brackets with depthWithin, so text
 * nested too deep is turned down before nlohmann's parser builds anything; the parser's exceptions
 * then become an error text and an empty result.
 */
#include "server/BoundedJson.h"

namespace server {

namespace {

// Deepest bracket nesting outside strings, stopping early once past the limit.
bool depthWithin(std::string_view text, int maxDepth) {
  // With maxDepth 2, [[1]] passes and [[[ fails at its third bracket. Brackets within strings
  // don't count, and an escaped quote doesn't end a string. Unbalanced text is left for the parser
  // to reject.
  int depth = 0;
  bool inString = false;
  bool escaped = false;
  for (char c : text) {
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
      continue;
    }
    if (c == '"') {
      inString = true;
    } else if (c == '[' || c == '{') {
      if (++depth > maxDepth) return false;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return true;
}

}  // namespace

std::optional<nlohmann::json> parseBoundedJson(std::string_view text, std::string& error,
                                               int maxDepth) {
  if (!depthWithin(text, maxDepth)) {
    error = "JSON nesting deeper than " + std::to_string(maxDepth) + " levels";
    return std::nullopt;
  }
  try {
    return nlohmann::json::parse(text.begin(), text.end());
  } catch (const nlohmann::json::exception& e) {
    error = std::string("not valid JSON: ") + e.what();
    return std::nullopt;
  }
}

std::string dumpJson(const nlohmann::json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

}  // namespace server
