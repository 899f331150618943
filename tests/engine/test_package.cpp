/*
 * Builds small packages in a temporary folder, opens them and checks either the decoded result or
 * the reported failure. The helpers supply a correct set of entries, and a failure case usually
 * changes one thing in it before the archive is written, which ties the expected message to that
 * change. Opening yields a package that hands out template loads, and a load is advanced with
 * step() until done(), after which its result or error is read. Opening and loading write to one
 * captured log, so the table-driven tests clear it before each case and can then count lines
 * exactly.
 */
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>
#include <zip.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/Log.h"
#include "engine/Package.h"

namespace fs = std::filesystem;
using engine::Log;
using engine::Package;

namespace {

using Entries = std::vector<std::pair<std::string, std::string>>;

// A PNG of w x h whose pixel (x, y) is (x*40, y*40, 200, 255 - x).
std::string makePng(int w, int h) {
  // RGBA32 fixes the byte order in memory as R, G, B, A on any host, so the loop can write
  // channels by index.
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      // Rows are addressed through pitch because SDL may pad a row beyond w * 4 bytes.
      auto* p = static_cast<uint8_t*>(s->pixels) + y * s->pitch + x * 4;
      p[0] = uint8_t(x * 40);
      p[1] = uint8_t(y * 40);
      p[2] = 200;
      p[3] = uint8_t(255 - x);
    }
  // The memory stream cannot grow, so the buffer has to hold the whole PNG. Raw pixel size plus
  // 4096 bytes leaves room for headers and for data that hardly compresses.
  std::vector<char> buffer(static_cast<size_t>(w) * h * 4 + 4096);
  SDL_RWops* rw = SDL_RWFromMem(buffer.data(), static_cast<int>(buffer.size()));
  EXPECT_EQ(IMG_SavePNG_RW(s, rw, 0), 0) << SDL_GetError();
  // The stream position after saving is the length of the PNG; the rest of the buffer is unused.
  // This works because the save was told, with its last argument 0, to leave the stream open.
  std::string png(buffer.data(), static_cast<size_t>(SDL_RWtell(rw)));
  SDL_RWclose(rw);
  SDL_FreeSurface(s);
  return png;
}

// The manifest refers to three images, two frames and one component background, and goodEntries()
// must supply each under the same name.
std::string goodManifest() {
  return R"({"format": 1, "templates": [ {"name": "beetle",
      "sprite": {"frames": ["beetle_0.png", "beetle_1.png"], "fps": 10, "width": 256, "height": 128},
      "collider": {"radius": 100},
      "components": [ {"type": "LocalGameResources", "images": {"background": "beetle_bg.png"}} ] } ] })";
}

// The order matters: tests replace or remove entries by position, with the manifest at 0, the
// second frame at 2 and the background last.
Entries goodEntries() {
  return {{"manifest.json", goodManifest()},
          {"beetle_0.png", makePng(4, 2)},
          {"beetle_1.png", makePng(3, 3)},
          {"beetle_bg.png", makePng(5, 1)}};
}

// Gives each test its own folder and a silent, capturing log. Both writers use the same file name,
// so a new package replaces the one before it and the folder holds a single file.
class PackageTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "pounceo-package-XXXXXX").string();
    // mkdtemp replaces the X characters in place, so it needs a writable string, and tmpl holds
    // the real folder name only afterwards.
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    log_.setEcho(false);
    log_.setCapture(true);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Writes the entries in the given order and returns the path of the archive.
  std::string writeZip(const Entries& entries, zip_int32_t method = ZIP_CM_DEFLATE) {
    std::string path = (dir_ / "test.pkg").string();
    int err = 0;
    zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    EXPECT_NE(z, nullptr);
    for (const auto& [name, data] : entries) {
      // libzip keeps only a pointer to the data here and reads it in zip_close, so the entries
      // must stay alive and unchanged until then. The final 0 leaves ownership with the caller.
      zip_source_t* src = zip_source_buffer(z, data.data(), data.size(), 0);
      zip_int64_t i = zip_file_add(z, name.c_str(), src, ZIP_FL_ENC_UTF_8);
      EXPECT_GE(i, 0) << name;
      zip_set_file_compression(z, static_cast<zip_uint64_t>(i), method, 0);
    }
    // The archive is compressed and written at this point, so errors in the earlier steps may
    // surface only here.
    EXPECT_EQ(zip_close(z), 0);
    return path;
  }
  std::string writeRaw(const std::string& bytes) {
    std::string path = (dir_ / "test.pkg").string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }
  static std::string readAll(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Steps a load until done, bounded so a load that never ends fails the test instead of hanging.
  static int stepToEnd(engine::TemplateLoad& load) {
    int steps = 0;
    while (!load.done() && steps < 100) {
      load.step();
      ++steps;
    }
    return steps;
  }
  // Counts direct children only; a new subfolder would count as one, whatever it holds.
  size_t filesInDir() const { return static_cast<size_t>(std::distance(fs::directory_iterator(dir_), {})); }

  fs::path dir_;
  Log log_;
};

TEST_F(PackageTest, TemplateLoadsOneImagePerStepAndOutlivesItsPackage) {
  auto package = Package::open(writeZip(goodEntries()), log_);
  ASSERT_NE(package, nullptr);
  EXPECT_EQ(package->templateNames(), std::vector<std::string>{"beetle"});

  auto load = package->loadTemplate("beetle");
  ASSERT_FALSE(load->done());
  // Three images mean three steps: done() stays false after the first and second and turns true
  // after the third.
  load->step();
  EXPECT_FALSE(load->done());
  package.reset();  // the load keeps what it needs
  load->step();
  EXPECT_FALSE(load->done());
  load->step();
  ASSERT_TRUE(load->done()) << load->error();
  EXPECT_EQ(load->error(), "");

  // The result is taken out and the load destroyed before any check, so the template must own its
  // pixels and names.
  std::unique_ptr<engine::PackageTemplate> t = load->take();
  load.reset();
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(t->name, "beetle");
  EXPECT_FLOAT_EQ(t->fps, 10);
  EXPECT_FLOAT_EQ(t->width, 256);
  EXPECT_FLOAT_EQ(t->height, 128);
  EXPECT_FLOAT_EQ(t->colliderRadius, 100);
  ASSERT_EQ(t->frames.size(), 2u);
  EXPECT_EQ(t->frames[0].name, "beetle_0.png");
  EXPECT_EQ(t->frames[0].width, 4);
  EXPECT_EQ(t->frames[0].height, 2);
  ASSERT_EQ(t->frames[0].rgba.size(), 4u * 2 * 4);
  // Pixel (3, 1): channel order and row order survive decoding.
  const uint8_t* p = &t->frames[0].rgba[(1 * 4 + 3) * 4];
  // The index is (1 * 4 + 3) * 4 = 28, the last pixel of 32 bytes. makePng gives it 3 * 40 = 120,
  // 1 * 40 = 40, the constant 200 and 255 - 3 = 252. Four different values expose swapped
  // channels.
  EXPECT_EQ((std::vector<int>{p[0], p[1], p[2], p[3]}), (std::vector<int>{120, 40, 200, 252}));
  EXPECT_EQ(t->frames[1].width, 3);

  const engine::PackageComponent* res = t->component("LocalGameResources");
  ASSERT_NE(res, nullptr);
  ASSERT_EQ(res->images.count("background"), 1u);
  EXPECT_EQ(res->images.at("background").width, 5);
  EXPECT_EQ(res->images.at("background").height, 1);
  EXPECT_FALSE(log_.contains("failed"));
}

// An unknown name still returns a load object, already done without a step, so callers can treat
// it like any other failed load.
TEST_F(PackageTest, MissingTemplateEndsAtOnceWithoutResult) {
  auto package = Package::open(writeZip(goodEntries()), log_);
  ASSERT_NE(package, nullptr);
  auto load = package->loadTemplate("mouse");
  EXPECT_TRUE(load->done());
  EXPECT_EQ(load->result(), nullptr);
  EXPECT_EQ(load->take(), nullptr);
  EXPECT_NE(load->error(), "");
  EXPECT_TRUE(log_.contains("Loading the template failed"));
}

// One row of the table below. Exactly one of entries and raw is set; the nullptr given for the
// other makes an empty std::function, which the loop tests.
struct BadPackage {
  const char* label;
  std::function<Entries()> entries;  // archive contents; empty function: raw bytes instead
  std::function<std::string()> raw;
  const char* why;  // part of the logged reason
};

// Swaps the manifest at position 0 and keeps the images, so the manifest is the only thing wrong.
Entries withManifest(std::string manifest) {
  Entries e = goodEntries();
  e[0].second = std::move(manifest);
  return e;
}
// Appends to a complete package. The manifest does not mention the extra entry, so the refusal has
// to come from checking the archive's own entries.
Entries withExtra(std::string name, std::string data = "x") {
  Entries e = goodEntries();
  e.emplace_back(std::move(name), std::move(data));
  return e;
}

// Each case must be refused on opening, before any template is loaded. The oversized manifest is
// the good one followed by 2 MiB of spaces, still valid JSON, so only its size can be the reason.
// The 20 MiB of zero bytes deflate to a small archive, so it is the inflated size that breaks the
// bound.
TEST_F(PackageTest, MalformedPackagesFailWithOneLogLineAndWriteNothing) {
  const std::vector<BadPackage> cases = {
      {"empty file", nullptr, [] { return std::string(); }, "Not a zip archive"},
      {"not an archive", nullptr, [] { return std::string("this is no zip archive, just text\n"); }, "Not a zip archive"},
      {"no manifest", [] { Entries e = goodEntries(); e.erase(e.begin()); return e; }, nullptr, "missing entry \"manifest.json\""},
      {"manifest not JSON", [] { return withManifest("{\"format\": 1, \"templates\": [ {\"name\""); }, nullptr, "not a JSON object"},
      {"manifest nested too deep",
       [] { return withManifest("{\"format\":1,\"templates\":[]," "\"x\":" + std::string(5000, '[') +
                                std::string(5000, ']') + "}"); }, nullptr, "nested too deeply"},
      {"manifest over its bound", [] { return withManifest(goodManifest() + std::string(2u << 20, ' ')); }, nullptr, "over the bound"},
      {"unknown format", [] { return withManifest(R"({"format": 2, "templates": []})"); }, nullptr, "unsupported manifest format"},
      {"template without frames",
       [] { return withManifest(R"({"format": 1, "templates": [{"name": "a", "sprite": {"frames": [], "fps": 1, "width": 1, "height": 1}}]})"); },
       nullptr, "has no frames"},
      {"frame entry missing", [] { Entries e = goodEntries(); e.erase(e.begin() + 2); return e; }, nullptr, "missing entry \"beetle_1.png\""},
      {"component image missing", [] { Entries e = goodEntries(); e.pop_back(); return e; }, nullptr, "missing entry \"beetle_bg.png\""},
      {"entry with ..", [] { return withExtra("../evil.png"); }, nullptr, "unsafe entry name"},
      {"entry with inner ..", [] { return withExtra("a/../../evil.png"); }, nullptr, "unsafe entry name"},
      {"absolute entry", [] { return withExtra("/tmp/evil.png"); }, nullptr, "unsafe entry name"},
      {"entry with backslash", [] { return withExtra("a\\evil.png"); }, nullptr, "unsafe entry name"},
      {"image entry inflating past its bound", [] { return withExtra("bomb.png", std::string(20u << 20, '\0')); }, nullptr, "over the bound"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    log_.clearLines();
    std::string path = c.entries ? writeZip(c.entries()) : writeRaw(c.raw());
    EXPECT_EQ(Package::open(path, log_), nullptr);
    EXPECT_EQ(log_.count("Loading the asset package failed: "), 1u);
    // Together with the count above, this shows that the failure line is the only line logged.
    EXPECT_EQ(log_.lines().size(), 1u);
    EXPECT_TRUE(log_.contains(c.why)) << (log_.lines().empty() ? "" : log_.lines()[0].text);
    EXPECT_EQ(filesInDir(), 1u);  // nothing extracted or written beside the package
  }

  // A good archive cut short loses its central directory.
  std::string good = readAll(writeZip(goodEntries()));
  // Half the file loses the whole directory at the end. Dropping just 10 bytes cuts into the end
  // record, which takes at least 22 bytes and is needed to find that directory.
  for (size_t keep : {good.size() / 2, good.size() - 10}) {
    SCOPED_TRACE(keep);
    log_.clearLines();
    EXPECT_EQ(Package::open(writeRaw(good.substr(0, keep)), log_), nullptr);
    EXPECT_EQ(log_.count("Loading the asset package failed: "), 1u);
  }
}

TEST_F(PackageTest, ImagesThatDoNotDecodeFailTheTemplateLoad) {
  std::string png = makePng(2, 2);
  std::string huge = png;  // IHDR claims 5000 x 5000: refused before any decoding
  // After the 8-byte signature and the 8 bytes of chunk length and type, the width is at 16 to 19
  // and the height at 20 to 23, high byte first: 0x1388 = 5000.
  huge[16] = 0, huge[17] = 0, huge[18] = 0x13, huge[19] = 0x88;
  huge[20] = 0, huge[21] = 0, huge[22] = 0x13, huge[23] = 0x88;
  // The last case keeps 33 bytes, the 8-byte signature and the full 25-byte IHDR chunk, so the
  // header still reads as a valid 2 x 2 image and the failure comes from the data after it.
  const std::vector<std::tuple<const char*, std::string, const char*>> cases = {
      {"not a PNG", "GIF89a not really an image", "not a PNG image"},
      {"truncated PNG", png.substr(0, png.size() / 2), "does not decode"},
      {"PNG over the side bound", huge, "image too large (5000x5000)"},
      {"corrupt pixel data", png.substr(0, 33) + std::string(png.size() - 33, '\x5a'), "does not decode"},
  };
  for (const auto& [label, bytes, why] : cases) {
    SCOPED_TRACE(label);
    log_.clearLines();
    Entries e = goodEntries();
    e[2].second = bytes;  // the second frame
    auto package = Package::open(writeZip(e), log_);
    // Opening succeeds although an image is broken: image contents are examined only when the
    // template is loaded.
    ASSERT_NE(package, nullptr);
    auto load = package->loadTemplate("beetle");
    stepToEnd(*load);
    ASSERT_TRUE(load->done());
    EXPECT_EQ(load->result(), nullptr);
    EXPECT_NE(load->error(), "");
    // The line names the template and then the entry. The first frame is intact, so the failure
    // must be pinned to the second.
    EXPECT_EQ(log_.count("Loading the template failed: beetle: \"beetle_1.png\": "), 1u);
    EXPECT_TRUE(log_.contains(why)) << (log_.lines().empty() ? "" : log_.lines()[0].text);
    EXPECT_EQ(log_.lines().size(), 1u);
  }
}

// Dots are refused only when they form a whole path segment, so "a..b.png" and ".hidden" pass
// while "a/.." and "./a" do not. Empty names or segments, a leading slash, backslashes, a drive
// prefix and control characters are refused too.
TEST(PackageNames, SafeEntryNames) {
  for (const char* ok : {"a.png", "dir/a.png", "a..b.png", ".hidden"})
    EXPECT_TRUE(engine::isSafeEntryName(ok)) << ok;
  for (const char* bad : {"", "..", "../a", "a/..", "a/../b", "/a", "a\\b", "C:a", "a//b", "./a", "a/\n"})
    EXPECT_FALSE(engine::isSafeEntryName(bad)) << bad;
}

}  // namespace
