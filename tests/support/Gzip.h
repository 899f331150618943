#pragma once
// gzip-compressed bytes, for servers in tests that send compressed replies.
#include <string>

namespace testing_support {

std::string gzipBytes(const std::string& plain);

}  // namespace testing_support
