#pragma once
// Small images made in tests.
#include <cstdint>
#include <string>

namespace testing_support {

// A square PNG of one colour (0xAABBGGRR as SDL's RGBA32 pixel), as file bytes.
std::string solidPng(int side, uint32_t pixel);
std::string solidPng(int width, int height, uint32_t pixel);

}  // namespace testing_support
