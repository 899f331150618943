// pounceo-assets: turns the art and sound sources of assets/ into the files the game ships.
//   pounceo-assets png IN.svg OUT.png   rasterizes an image at its own size (the size the game
//                                        draws it from), so the game never rasterizes at start
// Exit status 1 with a message naming the file when a source cannot be read or written.
#include <SDL.h>
#include <SDL_image.h>

#include <cstring>
#include <filesystem>
#include <iostream>
#include <string>

namespace {

int png(const std::string& in, const std::string& out) {
  SDL_Surface* s = IMG_Load(in.c_str());
  if (!s) {
    std::cerr << "pounceo-assets: cannot read " << in << ": " << IMG_GetError() << "\n";
    return 1;
  }
  // The game converts every image to RGBA; store it that way so nothing is converted twice.
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(s);
  const std::string tmp = out + ".tmp";
  const bool ok = rgba && IMG_SavePNG(rgba, tmp.c_str()) == 0;
  SDL_FreeSurface(rgba);
  std::error_code ec;
  if (ok) std::filesystem::rename(tmp, out, ec);
  if (!ok || ec) {
    std::filesystem::remove(tmp, ec);
    std::cerr << "pounceo-assets: cannot write " << out << ": " << IMG_GetError() << "\n";
    return 1;
  }
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "png") == 0) return png(argv[2], argv[3]);
  std::cerr << "usage: pounceo-assets png IN.svg OUT.png\n";
  return 2;
}
