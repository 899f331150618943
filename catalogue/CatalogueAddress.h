#pragma once
// Full address of a file named by the catalogue document.
#include <optional>
#include <string>

#include "engine/Log.h"

// The catalogue's relative addresses are appended as written to the server's base address
// (scheme and host, no trailing "/"). Only an address beginning with a single "/" is taken,
// so a document cannot point the app at another host ("//other/x", "@other/x", "http://...");
// such an address, or one holding spaces or control characters, is refused with a warning.
// An absent address gives nullopt without a log line.
std::optional<std::string> resolveCatalogueAddress(const std::string& baseAddress,
                                                   const std::optional<std::string>& address,
                                                   engine::Log& log);
