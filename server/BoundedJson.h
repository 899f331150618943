#pragma once
// JSON parsing for outside input: nesting depth is bounded before the parser sees the text.
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

namespace server {

constexpr int kMaxJsonDepth = 32;

// Parses text as one JSON value. On failure returns nothing and sets error to a short reason.
std::optional<nlohmann::json> parseBoundedJson(std::string_view text, std::string& error,
                                               int maxDepth = kMaxJsonDepth);

// Compact JSON text; invalid UTF-8 (never accepted by the parser) is replaced, never thrown on.
std::string dumpJson(const nlohmann::json& value);

}  // namespace server
