#pragma once
// The last catalogue reply of each address, kept in the data folder ("catalogue/") with the
// ETag it came with: the next fetch of the address asks with "If-None-Match", and a 304
// ("unchanged") reads as the kept reply, so an unchanged catalogue costs no body, from the
// server or from a cache in front of it. Without a data folder nothing is kept.
#include <string>
#include <vector>

namespace engine {
class App;
class HttpRequest;
}  // namespace engine

// The request headers for a fetch of `url`: "If-None-Match" when a reply is kept for it.
std::vector<std::string> catalogueRevalidationHeaders(engine::App& app, const std::string& url);

// The body a finished fetch of `url` stands for: the kept reply after a 304, otherwise the
// reply's own body (taken from the request), which is kept when it came with an ETag.
std::string catalogueReplyBody(engine::App& app, const std::string& url, engine::HttpRequest& request);
