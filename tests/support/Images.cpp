/*
 * Draws a filled SDL surface and encodes it as PNG into a memory buffer, returning the bytes
 * written.
 */
#include "tests/support/Images.h"

#include <SDL.h>
#include <SDL_image.h>

#include <vector>

namespace testing_support {

std::string solidPng(int side, uint32_t pixel) { return solidPng(side, side, pixel); }

std::string solidPng(int width, int height, uint32_t pixel) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
  SDL_FillRect(s, nullptr, pixel);
  // Room for the raw pixels, one filter byte per row and 4096 for the rest: 1920x1080 gives
  // 8294400 + 1080 + 4096 bytes.
  std::vector<char> buffer(static_cast<size_t>(width) * height * 4 + static_cast<size_t>(height) + 4096);
  SDL_RWops* rw = SDL_RWFromMem(buffer.data(), static_cast<int>(buffer.size()));
  // The 0 keeps the stream open, since its position is read next as the PNG's length.
  IMG_SavePNG_RW(s, rw, 0);
  std::string png(buffer.data(), static_cast<size_t>(SDL_RWtell(rw)));
  SDL_RWclose(rw);
  SDL_FreeSurface(s);
  return png;
}

}  // namespace testing_support
