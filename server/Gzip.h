#pragma once
// Buffer-to-buffer gzip compression (zlib's default level), for the catalogue document the
// server sends compressed and for the tests and benchmarks that need gzip bytes.
#include <string>
#include <string_view>

namespace server {

// The gzip stream of `plain`; empty when zlib fails.
std::string gzip(std::string_view plain);

}  // namespace server
