/*
 * Makes entity tags and answers conditional requests with them. A caller passes its tag to
 * answerFromValidator, which sets the caching headers, compares the tag with If-None-Match through
 * noneMatchNames and turns the reply into a 304 on a match.
 */
#include "server/Caching.h"

#include <cstdio>

namespace server {

std::string entityTag(std::string_view bytes) {
  std::uint64_t h = 14695981039346656037ull;
  // Unsigned bytes keep values above 127 from being sign-extended into the hash's upper bits.
  for (unsigned char c : bytes) h = (h ^ c) * 1099511628211ull;
  char tag[24];
  std::snprintf(tag, sizeof tag, "\"%016llx\"", static_cast<unsigned long long>(h));
  return tag;
}

std::string fileEntityTag(std::uint64_t size, std::int64_t mtimeNanoseconds) {
  // Time 255 and size 4096 give "ff-1000", quotes included; a negative time prints as its unsigned
  // 64-bit value.
  char tag[48];
  std::snprintf(tag, sizeof tag, "\"%llx-%llx\"", static_cast<unsigned long long>(mtimeNanoseconds),
                static_cast<unsigned long long>(size));
  return tag;
}

namespace {
std::string_view trimmed(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}
std::string_view opaque(std::string_view tag) { return tag.rfind("W/", 0) == 0 ? tag.substr(2) : tag; }
}  // namespace

bool noneMatchNames(std::string_view ifNoneMatch, std::string_view tag) {
  ifNoneMatch = trimmed(ifNoneMatch);
  if (ifNoneMatch == "*") return true;
  // Tags are quoted and hold no comma of their own here, so a split on commas is enough.
  while (!ifNoneMatch.empty()) {
    size_t comma = ifNoneMatch.find(',');
    std::string_view one = trimmed(ifNoneMatch.substr(0, comma));
    if (!one.empty() && opaque(one) == opaque(tag)) return true;
    // With no comma left, substr took the whole rest, so this was the last tag.
    if (comma == std::string_view::npos) break;
    ifNoneMatch.remove_prefix(comma + 1);
  }
  return false;
}

bool answerFromValidator(const HttpRequest& req, HttpResponse& res, const std::string& tag, int maxAgeSeconds) {
  // Set before the comparison, so a 304 carries both headers as well as a full reply.
  res.setHeader("ETag", tag);
  res.setHeader("Cache-Control", "public, max-age=" + std::to_string(maxAgeSeconds));
  std::string asked = req.header("If-None-Match");
  if (asked.empty() || !noneMatchNames(asked, tag)) return false;
  res.status = 304;
  res.body.clear();
  return true;
}

}  // namespace server
