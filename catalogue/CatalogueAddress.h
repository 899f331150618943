#pragma once
// Full address of a file named by the catalogue document.
#include <optional>
#include <string>

#include "engine/Log.h"

// The catalogue names its files by path on the catalogue server ("/uploads/x.png", appended as
// written to the server's base address: scheme and host, no trailing "/"), or by absolute
// address when they live on object storage or a CDN. Accepted absolute addresses: https on any
// host, and http only on the base address's own origin (scheme, host and port), so a document
// cannot send the app's requests in clear text elsewhere. Refused with a warning: other schemes,
// user info ("user@host"), hosts that are not plain names, IPv4 or bracketed IPv6 addresses,
// paths not beginning with a single "/", and spaces or control characters anywhere. An absent
// address gives nullopt without a log line.
std::optional<std::string> resolveCatalogueAddress(const std::string& baseAddress,
                                                   const std::optional<std::string>& address,
                                                   engine::Log& log);
