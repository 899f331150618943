// SDL2_image and libzip are loaded when something needs them, not at exec. This program links
// the engine alone: the other tests link both themselves (they make PNG files and archives).
#include <SDL.h>
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/Assets.h"
#include "engine/Log.h"
#include "engine/Package.h"
#include "engine/Render.h"
#include "engine/TextureDownload.h"

namespace {

bool mapped(const char* soname) {
  void* lib = dlopen(soname, RTLD_NOW | RTLD_NOLOAD);
  if (lib) dlclose(lib);
  return lib != nullptr;
}
bool sdlImageMapped() { return mapped("libSDL2_image-2.0.so.0"); }
bool libzipMapped() { return mapped("libzip.so.4"); }

const std::string kPackage = std::string(POUNCEO_BUILD_DIR) + "/demo-content/uploads/packages/weekly_yarn.pkg";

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
    for (auto& t : art) EXPECT_EQ(ctx.prepare(*t), nullptr) << "no renderer: the request starts the decode";
    for (auto& t : art) EXPECT_GT(t->width(), 0) << t->name() << " did not decode";
    if (POUNCEO_IMAGE_LOADED_AT_RUNTIME) {
      EXPECT_FALSE(sdlImageMapped()) << "WebP art loaded SDL2_image";
    }

    // An SVG file on a decode worker: SDL2_image loads there.
    auto svg = engine::Texture::fromFile(std::string(POUNCEO_SOURCE_DIR) + "/assets/images/icon_coin.svg");
    EXPECT_EQ(ctx.prepare(*svg), nullptr);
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
    SDL_Texture* t = ctx.prepare(*png);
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

TEST(ZipOnDemand, FolderAssetsReadWithoutItAndPackagesLoadIt) {
  if (POUNCEO_ZIP_LOADED_AT_RUNTIME) {
    ASSERT_FALSE(libzipMapped()) << "libzip was loaded at exec";
  }
  engine::Log log;
  log.setEcho(false);
  log.setCapture(true);
  const auto source = engine::openAssets(std::string(POUNCEO_BUILD_DIR) + "/assets");
  EXPECT_TRUE(source->read("fonts/PounceoSans.ttf.br"));
  if (POUNCEO_ZIP_LOADED_AT_RUNTIME) {
    EXPECT_FALSE(libzipMapped()) << "an assets folder loaded libzip";
  }
  auto package = engine::Package::open(kPackage, log);
  ASSERT_NE(package, nullptr) << (log.lines().empty() ? "" : log.lines().back().text);
  EXPECT_FALSE(package->templateNames().empty());
  EXPECT_TRUE(libzipMapped());
}

// Run by tests/e2e/libraries_on_demand.sh with a libzip.so.4 that does not load first on the
// library path.
TEST(ZipOnDemand, WithoutItPackagesAreBrokenAndAnArchiveIsAMissingAsset) {
  if (!std::getenv("POUNCEO_TEST_LIBZIP_BROKEN")) GTEST_SKIP() << "needs a libzip that does not load";
  engine::Log log;
  log.setEcho(false);
  log.setCapture(true);
  // Each open fails as a damaged package does, with its one line (a second open tries no more).
  for (int i = 0; i < 2; ++i) {
    log.clearLines();
    EXPECT_EQ(engine::Package::open(kPackage, log), nullptr);
    ASSERT_EQ(log.lines().size(), 1u);
    EXPECT_NE(log.lines()[0].text.find("Loading the asset package failed: cannot load libzip.so.4"), std::string::npos)
        << log.lines()[0].text;
    EXPECT_NE(log.lines()[0].text.find(kPackage), std::string::npos) << log.lines()[0].text;
  }

  const std::string archive = testing::TempDir() + "assets.zip";
  std::filesystem::copy_file(kPackage, archive, std::filesystem::copy_options::overwrite_existing);
  try {
    engine::openAssets(archive);
    ADD_FAILURE() << "an archive opened without libzip";
  } catch (const engine::MissingAsset& e) {
    const std::string what = e.what();
    EXPECT_NE(what.find(archive), std::string::npos) << what;
    EXPECT_NE(what.find("libzip.so.4"), std::string::npos) << what;
  }
  std::filesystem::remove(archive);
}
