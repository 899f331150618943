// SDL2_image is loaded when an image needs it, not at exec. This program links the engine
// alone: the other tests link SDL2_image themselves (they make and read PNG files with it).
#include <SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "engine/Assets.h"
#include "engine/Log.h"
#include "engine/Render.h"
#include "engine/TextureDownload.h"

namespace {

bool sdlImageMapped() {
  void* lib = dlopen("libSDL2_image-2.0.so.0", RTLD_NOW | RTLD_NOLOAD);
  if (lib) dlclose(lib);
  return lib != nullptr;
}

// 2x1: opaque red, then blue at half alpha.
const std::string kPng(
    "\x89\x50\x4e\x47\x0d\x0a\x1a\x0a\x00\x00\x00\x0d\x49\x48\x44\x52\x00\x00\x00\x02\x00\x00\x00\x01\x08\x06\x00"
    "\x00\x00\xf4\x22\x7f\x8a\x00\x00\x00\x0e\x49\x44\x41\x54\x78\x9c\x63\xf8\xcf\xc0\x00\x42\x0d\x00\x0f\x7a\x03"
    "\x7e\x77\xe9\x7f\x97\x00\x00\x00\x00\x49\x45\x4e\x44\xae\x42\x60\x82",
    71);

}  // namespace

TEST(SdlImageOnDemand, ShippedArtDecodesWithoutItAndOtherFormatsLoadIt) {
  ASSERT_EQ(SDL_Init(0), 0);
  if (POUNCEO_IMAGE_LOADED_AT_RUNTIME) {
    ASSERT_FALSE(sdlImageMapped()) << "SDL2_image was loaded at exec";
  }
  engine::Log log;
  log.setEcho(false);
  const std::string shipped = std::string(POUNCEO_BUILD_DIR) + "/assets";
  const auto source = engine::openAssets(shipped);
  {
    // Every shipped picture (the first screen's among them), on the decode workers as a window
    // decodes them.
    engine::RenderContext ctx(nullptr, log, source);
    ctx.enableBackgroundDecoding(2);
    std::vector<engine::TexturePtr> art;
    for (const auto& f : std::filesystem::directory_iterator(shipped + "/images"))
      if (f.path().extension() == ".webp") art.push_back(engine::Texture::fromAsset(source, "images/" + f.path().filename().string()));
    ASSERT_GT(art.size(), 10u);
    for (auto& t : art) EXPECT_EQ(t->sdlTexture(ctx), nullptr) << "no renderer: the request starts the decode";
    for (auto& t : art) EXPECT_GT(t->width(), 0) << t->name() << " did not decode";
    if (POUNCEO_IMAGE_LOADED_AT_RUNTIME) {
      EXPECT_FALSE(sdlImageMapped()) << "WebP art loaded SDL2_image";
    }

    // An SVG file on a decode worker: SDL2_image loads there.
    auto svg = engine::Texture::fromFile(std::string(POUNCEO_SOURCE_DIR) + "/assets/images/icon_coin.svg");
    EXPECT_EQ(svg->sdlTexture(ctx), nullptr);
    EXPECT_EQ(svg->width(), 128);
    EXPECT_EQ(svg->height(), 128);
    EXPECT_TRUE(sdlImageMapped());
  }
  // PNG bytes, as a downloaded thumbnail, decode to their pixels.
  engine::TexturePtr png = engine::decodeImageFor(kPng, {}, "thumb.png");
  ASSERT_NE(png, nullptr);
  EXPECT_EQ(png->width(), 2);
  SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 2, 1, 32, SDL_PIXELFORMAT_RGBA32);
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(target);
  ASSERT_NE(renderer, nullptr);
  {
    engine::RenderContext ctx(renderer, log);
    SDL_Texture* t = png->sdlTexture(ctx);
    ASSERT_NE(t, nullptr);
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_NONE);
    SDL_RenderCopy(renderer, t, nullptr, nullptr);
    uint32_t pixels[2] = {};
    ASSERT_EQ(SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGBA32, pixels, 8), 0);
    EXPECT_EQ(pixels[0], 0xff0000ffu);
    EXPECT_EQ(pixels[1], 0x80ff0000u);
    png.reset();
  }
  SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(target);
  SDL_Quit();
}
