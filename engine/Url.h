#pragma once
// Address helpers shared by every caller that builds a URL from outside text.
#include <string>
#include <string_view>

namespace engine {

// Percent-encodes every byte but the unreserved characters (A-Z a-z 0-9 - . _ ~).
std::string percentEncode(std::string_view text);

}  // namespace engine
