#pragma once
// Small text helpers of the HTTP clients (libcurl's on desktop, the browser's fetch), shared by
// their sources; not part of the engine's interface.
#include <cctype>
#include <chrono>
#include <cstdint>
#include <string>

namespace engine::httptext {

inline bool hasLineBreak(const std::string& s) { return s.find_first_of("\r\n") != std::string::npos; }

// "scheme" of an absolute URL in lower case, or "" when the URL has none.
inline std::string schemeOf(const std::string& url) {
  const size_t colon = url.find("://");
  if (colon == std::string::npos || colon == 0) return {};
  std::string scheme = url.substr(0, colon);
  for (char& c : scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return scheme;
}

// The URL without its query and fragment, for the log: queries may carry identifiers.
inline std::string urlForLog(const std::string& url) { return url.substr(0, url.find_first_of("?#")); }

inline int64_t nowMs() {
  return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

inline std::string tooLargeText(size_t bound) { return "response body exceeds " + std::to_string(bound) + " bytes"; }

}  // namespace engine::httptext
