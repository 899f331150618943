#pragma once
// Cache validators for the catalogue's replies: an entity tag per reply, Cache-Control so a
// CDN or caching proxy may hold them, and 304 to a request whose If-None-Match names the tag.
#include <cstdint>
#include <string>
#include <string_view>

#include "server/HttpServer.h"

namespace server {

// How long a cache may serve the catalogue document, and a file, before asking again.
constexpr int kDocumentMaxAgeSeconds = 60;
constexpr int kFileMaxAgeSeconds = 3600;

// A strong tag for these exact bytes: FNV-1a-64 in hex, quoted.
std::string entityTag(std::string_view bytes);
// A tag for a file by its size and modification time, as file servers make them.
std::string fileEntityTag(std::uint64_t size, std::int64_t mtimeNanoseconds);
// True when an If-None-Match value names the tag ("*", or one of a list; W/ compares weakly).
bool noneMatchNames(std::string_view ifNoneMatch, std::string_view tag);

// Adds ETag and Cache-Control; true when the request already holds this reply, with the
// answer turned into a bodiless 304 (the caller then sends no body).
bool answerFromValidator(const HttpRequest& req, HttpResponse& res, const std::string& tag, int maxAgeSeconds);

}  // namespace server
