// Background image decoding: a window's frames never wait for a large image.
#include <gtest/gtest.h>

#include <SDL.h>

#include <chrono>
#include <thread>

#include "engine/Log.h"
#include "engine/Render.h"

TEST(Render, FileImagesDecodeInTheBackgroundThenDraw) {
  ASSERT_EQ(SDL_Init(0), 0);
  SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_RGBA32);
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(target);
  ASSERT_NE(renderer, nullptr);
  engine::Log log;
  log.setEcho(false);
  {
    engine::RenderContext ctx(renderer, log);
    ctx.enableBackgroundDecoding(2);
    auto bg = engine::Texture::fromFile(std::string(POUNCEO_SOURCE_DIR) + "/assets/images/bg_cheese.svg");
    auto missing = engine::Texture::fromFile("/nonexistent/image.png");
    EXPECT_EQ(bg->sdlTexture(ctx), nullptr) << "the first request only starts the decode";
    SDL_Texture* t = nullptr;
    for (int i = 0; i < 5000 && !t; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      t = bg->sdlTexture(ctx);
    }
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(bg->width(), 1920) << "the size is known after the pixels went to the renderer";
    EXPECT_EQ(bg->height(), 1080);
    for (int i = 0; i < 2000 && missing->sdlTexture(ctx) == nullptr && missing->load(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(missing->load()) << "an undecodable file stays empty";
    // A texture dropped while its decode runs is released safely.
    auto dropped = engine::Texture::fromFile(std::string(POUNCEO_SOURCE_DIR) + "/assets/images/bg_fish.svg");
    EXPECT_EQ(dropped->sdlTexture(ctx), nullptr);
    dropped.reset();
  }
  SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(target);
  SDL_Quit();
}
