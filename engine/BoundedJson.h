#pragma once
// JSON parsing for text from outside (network replies, request bodies, stored documents):
// bracket nesting is measured before the parser sees the text, so a deeply nested document is
// refused without recursing into it. Header-only: the server builds it without the engine.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace engine {

inline constexpr int kMaxJsonDepth = 32;

// Whether the deepest bracket nesting outside strings is at most maxDepth; stops early once past it.
inline bool jsonDepthWithin(std::string_view text, int maxDepth) {
  int depth = 0;
  bool inString = false;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (inString) {
      if (c == '\\') ++i;  // the escaped character cannot end the string
      else if (c == '"') inString = false;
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

// Parses text as one JSON value (nlohmann::json, or ordered_json to keep members in order).
// On failure returns nothing and, when `error` is given, sets it to a short reason.
template <class Json = nlohmann::json>
std::optional<Json> parseBoundedJson(std::string_view text, std::string* error = nullptr,
                                     int maxDepth = kMaxJsonDepth) {
  if (!jsonDepthWithin(text, maxDepth)) {
    if (error) *error = "JSON nesting deeper than " + std::to_string(maxDepth) + " levels";
    return std::nullopt;
  }
  if (!error) {
    // Without a reason to give, nothing is thrown: a bad reply costs no exception.
    Json doc = Json::parse(text.begin(), text.end(), nullptr, /*allow_exceptions=*/false);
    if (doc.is_discarded()) return std::nullopt;
    return doc;
  }
  try {
    return Json::parse(text.begin(), text.end());
  } catch (const typename Json::exception& e) {
    *error = std::string("not valid JSON: ") + e.what();
    return std::nullopt;
  }
}

// Compact JSON text; invalid UTF-8 (which the parser never accepts, but a caller may put in) is
// replaced, never thrown on.
template <class Json>
std::string dumpJson(const Json& value) {
  return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

}  // namespace engine
