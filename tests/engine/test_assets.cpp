// The game's files behind one interface: a folder and a zip archive of the same files answer
// the same calls, for every kind of file the game reads.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_ttf.h>
#include <zip.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>

#include "engine/Assets.h"
#include "engine/Audio.h"
#include "engine/Localization.h"
#include "engine/Log.h"
#include "engine/Render.h"
#include "tests/support/Images.h"
#include "tests/support/TestApp.h"

namespace fs = std::filesystem;

namespace {

// The two sides differ, so the 24 and 12 checked after loading would show a swap of width and
// height.
const char* kSvg = R"(<svg xmlns="http://www.w3.org/2000/svg" width="24" height="12"><rect width="24" height="12" fill="#f00"/></svg>)";

// An ofstream does not create folders, so the parents are made first. The stream is a temporary
// that closes at the end of its statement, so the bytes are written out before the function
// returns.
void writeFile(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// Packs every file and folder under `root` into a zip, names relative to it.
void packFolder(const fs::path& root, const fs::path& zipPath) {
  int err = 0;
  zip_t* z = zip_open(zipPath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  ASSERT_NE(z, nullptr);
  for (const auto& e : fs::recursive_directory_iterator(root)) {
    // Zip entry names use forward slashes, which generic_string gives on every platform.
    const std::string name = fs::relative(e.path(), root).generic_string();
    if (e.is_directory()) {
      // Folders get entries of their own, so the archive also holds images/folder.png as a folder
      // and the missing-file test meets the same case in both forms.
      ASSERT_GE(zip_dir_add(z, name.c_str(), ZIP_FL_ENC_UTF_8), 0);
    } else {
      // Start 0 and length -1 take the whole file. libzip reads it when zip_close runs, so the
      // folder must stay in place until then.
      zip_source_t* src = zip_source_file(z, e.path().c_str(), 0, -1);
      ASSERT_GE(zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8), 0);
    }
  }
  ASSERT_EQ(zip_close(z), 0);
}

class AssetsTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    SDL_setenv("SDL_AUDIODRIVER", "dummy", 0);
    ASSERT_EQ(SDL_Init(0), 0);
    ASSERT_EQ(TTF_Init(), 0);
    log.setEcho(false);
    dir = testing_support::makeTempDir("pounceo-assets");
    const fs::path folder = dir / "assets";
    writeFile(folder / "images/dot.png", testing_support::solidPng(8, 0xff0000ffu));
    writeFile(folder / "images/logo.svg", kSvg);
    writeFile(folder / "i18n/English.json", R"({"hello": "Hello"})");
    writeFile(folder / "i18n/Russian.json", R"({"hello": "Привет"})");
    fs::create_directories(folder / "images/folder.png");  // a folder, not a file
    fs::create_directories(folder / "fonts");
    for (const char* f : {"fonts/PounceoSans.ttf.br", "fonts/PounceoSans-Bold.ttf.br"})
      fs::copy_file(fs::path(POUNCEO_BUILD_DIR) / "assets" / f, folder / f);
    writeFile(folder / "sounds/tone.wav", wav());
    // The shipped sounds and a shipped image as the build makes them (the sound bank, lossless
    // WebP); WAV, PNG and SVG still load beside them.
    for (const char* f : {"sounds/bank.ogg", "sounds/bank.txt"})
      fs::copy_file(fs::path(POUNCEO_BUILD_DIR) / "assets" / f, folder / f);
    fs::copy_file(fs::path(POUNCEO_BUILD_DIR) / "assets/images/icon_play.webp", folder / "images/icon_play.webp");
    if (GetParam()) {
      packFolder(folder, dir / "assets.zip");
      location = (dir / "assets.zip").string();
      fs::remove_all(folder);  // nothing may be read from the folder behind the archive's back
    } else {
      location = folder.string();
    }
  }
  void TearDown() override {
    TTF_Quit();
    SDL_Quit();
    fs::remove_all(dir);
  }

  // A tenth of a second of a 16-bit mono tone.
  static std::string wav() {
    // 22050 / 10 gives 2205 samples, which is 4410 bytes at two bytes each.
    const int rate = 22050, samples = rate / 10;
    std::string pcm;
    for (int i = 0; i < samples; ++i) {
      // The sign flips every 25 samples, so one period is 50 samples and the tone is a 22050 / 50
      // = 441 Hz square wave.
      const int16_t v = static_cast<int16_t>((i / 25) % 2 ? 8000 : -8000);
      pcm.append(reinterpret_cast<const char*>(&v), 2);
    }
    // Both helpers copy a number's bytes as they lie in memory. RIFF fields are little-endian, so
    // the header comes out right on a little-endian host.
    auto u32 = [](uint32_t v) { return std::string(reinterpret_cast<const char*>(&v), 4); };
    auto u16 = [](uint16_t v) { return std::string(reinterpret_cast<const char*>(&v), 2); };
    // The RIFF size leaves out its own first 8 bytes: 36 + 4410 = 4446 for a file of 4454. The
    // format block says PCM, one channel, 44100 bytes per second, 2 bytes per frame and 16 bits
    // per sample.
    return "RIFF" + u32(36 + static_cast<uint32_t>(pcm.size())) + "WAVEfmt " + u32(16) + u16(1) + u16(1) + u32(rate) +
           u32(rate * 2) + u16(2) + u16(16) + "data" + u32(static_cast<uint32_t>(pcm.size())) + pcm;
  }

  engine::Log log;
  fs::path dir;
  std::string location;
};

TEST_P(AssetsTest, EveryKindOfFileReadsThroughTheSameCalls) {
  engine::Assets assets(location);
  EXPECT_EQ(assets.read("i18n/English.json"), R"({"hello": "Hello"})");

  auto png = assets.texture("images/dot.png");
  EXPECT_EQ(assets.texture("images/dot.png"), png) << "one shared image per file";
  ASSERT_TRUE(png->load());
  EXPECT_EQ(png->width(), 8);
  auto svg = assets.texture("images/logo.svg");
  ASSERT_TRUE(svg->load());
  EXPECT_EQ(svg->width(), 24);
  EXPECT_EQ(svg->height(), 12);
  auto webp = assets.texture("images/icon_play.webp");
  ASSERT_TRUE(webp->load());
  EXPECT_EQ(webp->width(), 128);

  engine::Localization i18n(log);
  EXPECT_EQ(i18n.load(assets.source(), "i18n"), 2);
  i18n.setLanguage("Russian");
  EXPECT_EQ(i18n.translate("hello"), "Привет");

  SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 16, 16, 32, SDL_PIXELFORMAT_RGBA32);
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(target);
  {
    engine::RenderContext ctx(renderer, log, assets.sourcePtr());
    log.setCapture(true);
    // Several sizes of each face open from the one decompressed copy of its file.
    for (bool bold : {false, true})
      for (int size : {24, 60, 24}) {
        TTF_Font* font = ctx.font(size, bold);
        ASSERT_NE(font, nullptr) << (bold ? "bold " : "regular ") << size;
        int w = 0, h = 0;
        EXPECT_EQ(TTF_SizeUTF8(font, "Привет", &w, &h), 0);
        EXPECT_GT(w, 0);
        EXPECT_EQ(TTF_FontHeight(font) > 40, size == 60);
      }
    EXPECT_NE(ctx.font(24, true), ctx.font(24, false));
    EXPECT_TRUE(log.lines().empty()) << log.lines().front().text;
    EXPECT_NE(ctx.prepare(*png), nullptr);
  }
  SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(target);

  engine::AudioSystem audio(true, log);
  if (audio.hasDevice()) {
    EXPECT_NE(assets.sound("sounds/tone.wav")->chunk(), nullptr);
    EXPECT_NE(assets.sound("sounds/pop.ogg")->chunk(), nullptr);
  }
}

TEST_P(AssetsTest, MissingFilesNameTheFile) {
  engine::Assets assets(location);
  // A name that is absent, a folder named like an image and a plain folder must all count as
  // missing.
  for (const char* name : {"images/none.png", "images/folder.png", "images"}) {
    SCOPED_TRACE(name);
    EXPECT_FALSE(assets.source().exists(name));
    try {
      assets.texture(name);
      ADD_FAILURE() << "no MissingAsset";
    } catch (const engine::MissingAsset& e) {
      // The expected text comes from the source itself, because a folder and an archive may
      // describe the same name differently.
      EXPECT_NE(std::string(e.what()).find(assets.source().describe(name)), std::string::npos) << e.what();
    }
    EXPECT_THROW(assets.sound(name), engine::MissingAsset);
    EXPECT_THROW(assets.read(name), engine::MissingAsset);
  }
  // The file is 18 bytes long; past the bound of 5 the answer is nullopt, not the first 5 bytes.
  EXPECT_EQ(assets.source().read("i18n/English.json", 5), std::nullopt) << "longer than the bound";
  // A sound named by its WAV source when the Ogg ships: the message says what to name.
  try {
    assets.sound("sounds/pop.wav");
    ADD_FAILURE() << "no MissingAsset";
  } catch (const engine::MissingAsset& e) {
    EXPECT_NE(std::string(e.what()).find("name it .ogg"), std::string::npos) << e.what();
  }
  // The same for art named by its source or its earlier format.
  for (const char* name : {"images/icon_play.svg", "images/icon_play.png"}) {
    try {
      assets.texture(name);
      ADD_FAILURE() << "no MissingAsset for " << name;
    } catch (const engine::MissingAsset& e) {
      EXPECT_NE(std::string(e.what()).find("name it .webp"), std::string::npos) << e.what();
    }
  }
}

// A font file that is missing, cut short or no brotli stream at all: one log line naming the
// file and why, no crash, and the bold face falls back to the regular one.
TEST(DamagedFonts, AreLoggedOnceByNameAndTheRegularFaceStandsIn) {
  ASSERT_EQ(SDL_Init(0), 0);
  ASSERT_EQ(TTF_Init(), 0);
  engine::Log log;
  log.setEcho(false);
  log.setCapture(true);
  const fs::path dir = testing_support::makeTempDir("pounceo-fonts");
  const std::string bold = "fonts/PounceoSans-Bold.ttf.br", regular = "fonts/PounceoSans.ttf.br";
  fs::create_directories(dir / "fonts");
  for (const std::string& f : {bold, regular}) fs::copy_file(fs::path(POUNCEO_BUILD_DIR) / "assets" / f, dir / f);
  std::string whole;
  {
    std::ifstream in(dir / bold, std::ios::binary);
    whole.assign(std::istreambuf_iterator<char>(in), {});
  }
  // Opens fonts of a fresh context over the folder; false when `check` failed.
  const auto withContext = [&](const auto& check) {
    SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 16, 16, 32, SDL_PIXELFORMAT_RGBA32);
    SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(target);
    {
      engine::RenderContext ctx(renderer, log, engine::folderAssets(dir.string()));
      log.clearLines();
      check(ctx);
    }
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(target);
  };
  struct Case {
    const char* what;
    std::optional<std::string> bytes;  // none: the file is missing
    const char* why;
  };
  const Case cases[] = {{"missing", std::nullopt, "no such asset"},
                        {"cut short", whole.substr(0, whole.size() / 2), "not a whole brotli stream"},
                        {"not brotli", std::string(4000, 'x'), "not a whole brotli stream"},
                        {"trailing bytes", whole + "junk", "not a whole brotli stream"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.bytes) writeFile(dir / bold, *c.bytes);
    else fs::remove(dir / bold);
    withContext([&](engine::RenderContext& ctx) {
      TTF_Font* f = ctx.font(24, true);
      ASSERT_NE(f, nullptr);
      EXPECT_STREQ(TTF_FontFaceStyleName(f), TTF_FontFaceStyleName(ctx.font(24, false))) << "the regular face in its place";
      ctx.font(30, true);
      ASSERT_EQ(log.lines().size(), 1u);
      const std::string& line = log.lines()[0].text;
      EXPECT_NE(line.find((dir / bold).string()), std::string::npos) << line;
      EXPECT_NE(line.find(c.why), std::string::npos) << line;
    });
  }
  // Neither face: no font (text draws nothing), one line for each file.
  fs::remove(dir / regular);
  withContext([&](engine::RenderContext& ctx) {
    EXPECT_EQ(ctx.font(24, true), nullptr);
    EXPECT_EQ(ctx.font(40, false), nullptr);
    EXPECT_EQ(log.count("Cannot open the font"), 2u);
  });
  fs::remove_all(dir);
  TTF_Quit();
  SDL_Quit();
}

// A shipped font's stream: whole streams only, and never more than the bound.
TEST(Brotli, DecompressesWholeStreamsWithinTheBound) {
  const fs::path shipped = fs::path(POUNCEO_BUILD_DIR) / "assets/fonts/PounceoSans.ttf.br";
  std::ifstream in(shipped, std::ios::binary);
  const std::string packed(std::istreambuf_iterator<char>(in), {});
  ASSERT_FALSE(packed.empty());
  auto whole = engine::brotliDecompress(packed, 16u << 20);
  ASSERT_TRUE(whole);
  EXPECT_GT(whole->size(), packed.size());
  EXPECT_EQ(whole->substr(0, 4), std::string("\0\1\0\0", 4)) << "a TrueType file";
  EXPECT_EQ(engine::brotliDecompress(packed, whole->size()), whole) << "exactly at the bound";
  EXPECT_EQ(engine::brotliDecompress(packed, whole->size() - 1), std::nullopt) << "one byte past it";
  EXPECT_EQ(engine::brotliDecompress("", 100), std::nullopt);
}

// Bool() yields false and true, and the lambda turns them into the test name endings Folder and
// Archive.
INSTANTIATE_TEST_SUITE_P(FolderAndArchive, AssetsTest, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Archive" : "Folder"; });

TEST(AssetArchive, AFileThatIsNoArchiveIsRefusedByName) {
  const fs::path dir = testing_support::makeTempDir("pounceo-assets");
  writeFile(dir / "assets.zip", "not a zip at all");
  try {
    // The refusal has to come from opening: no file is asked for here.
    engine::openAssets((dir / "assets.zip").string());
    ADD_FAILURE() << "no MissingAsset";
  } catch (const engine::MissingAsset& e) {
    EXPECT_NE(std::string(e.what()).find("assets.zip"), std::string::npos) << e.what();
  }
  fs::remove_all(dir);
}

}  // namespace
