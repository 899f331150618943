// The shipped art and fonts. The build rasterizes every SVG source of assets/images into lossless
// WebP (at its own size, or at the smaller one tools/pounceo-assets/art_sizes.txt gives), or
// ships the SVG itself where that table says so, and
// cuts the DejaVu fonts to the scripts the game can show under a name of their own, stored
// brotli-compressed. Neither may change a pixel: the art decodes as the game decodes it to exactly
// the source rasterized at that size, a compressed font decompresses to exactly the subset font,
// and text draws with the shipped fonts exactly as with the full ones.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/Assets.h"

namespace fs = std::filesystem;

namespace {

const fs::path kShipped = fs::path(POUNCEO_BUILD_DIR) / "assets";
const fs::path kSources = fs::path(POUNCEO_SOURCE_DIR) / "assets";

SDL_Surface* rgba(SDL_Surface* s) {
  if (!s) return nullptr;
  SDL_Surface* c = SDL_ConvertSurfaceFormat(s, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(s);
  return c;
}

// Channel values that differ between two images of one size, and by how much at most.
struct Difference {
  long values = 0;
  int most = 0;
};
Difference difference(SDL_Surface* a, SDL_Surface* b) {
  Difference d;
  for (int y = 0; y < a->h; ++y)
    for (int x = 0; x < a->w * 4; ++x) {
      const int v = std::abs(int(static_cast<const uint8_t*>(a->pixels)[y * a->pitch + x]) -
                             int(static_cast<const uint8_t*>(b->pixels)[y * b->pitch + x]));
      d.values += v != 0;
      d.most = std::max(d.most, v);
    }
  return d;
}

// Rows of equal pixels; sizes first.
bool samePixels(SDL_Surface* a, SDL_Surface* b) {
  if (!a || !b || a->w != b->w || a->h != b->h) return false;
  for (int y = 0; y < a->h; ++y)
    if (std::memcmp(static_cast<const uint8_t*>(a->pixels) + y * a->pitch,
                    static_cast<const uint8_t*>(b->pixels) + y * b->pitch, size_t(a->w) * 4) != 0)
      return false;
  return true;
}

// A line of tools/pounceo-assets/art_sizes.txt: the size an image ships at and, for a smaller
// rendition of other art, the SVG it is rasterized from.
struct Rendition {
  std::string source;
  int width = 0, height = 0;
};
struct ArtSizes {
  std::map<std::string, std::pair<int, int>> sizes;  // images of their own SVG, by name
  std::map<std::string, Rendition> renditions;       // by shipped file name
  std::set<std::string> svg;                         // names shipped as their SVG
};
ArtSizes artSizes() {
  ArtSizes out;
  std::ifstream in(fs::path(POUNCEO_SOURCE_DIR) / "tools/pounceo-assets/art_sizes.txt");
  std::string line;
  while (std::getline(in, line)) {
    char name[128], from[128];
    int w = 0, h = 0;
    if (line.empty() || line[0] == '#') continue;
    const int n = std::sscanf(line.c_str(), "%127s %dx%d from %127s", name, &w, &h, from);
    char kind[8];
    if (n == 4) out.renditions[std::string(name) + ".webp"] = {from, w, h};
    else if (n == 3) out.sizes[name] = {w, h};
    else if (std::sscanf(line.c_str(), "%127s %7s", name, kind) == 2 && std::strcmp(kind, "svg") == 0) out.svg.insert(name);
    else ADD_FAILURE() << "art_sizes.txt: not NAME WIDTHxHEIGHT [from SOURCE] or NAME svg: " << line;
  }
  return out;
}

TEST(ShippedArt, EverySvgShipsAsWebpWithItsExactPixels) {
  ASSERT_EQ(SDL_Init(0), 0);
  engine::Assets assets(kShipped.string());
  std::set<std::string> expected, shipped;
  const ArtSizes table = artSizes();
  ASSERT_FALSE(table.svg.empty());
  for (const auto& e : fs::directory_iterator(kSources / "images")) {
    const std::string stem = e.path().stem().string();
    if (e.path().extension() == ".svg" && stem.rfind("weekly_", 0) != 0 && !table.svg.count(stem))
      expected.insert(stem + ".webp");
  }
  const auto& smaller = table.renditions;
  ASSERT_FALSE(smaller.empty());
  for (const auto& [name, r] : smaller) expected.insert(name);
  std::set<std::string> expectedSvg, shippedSvg;
  for (const std::string& name : table.svg) {
    expectedSvg.insert(name + ".svg");
    EXPECT_FALSE(table.sizes.count(name)) << name << ": an SVG ships at its own size";
    // The game rasterizes the file itself: its bytes are the source's.
    const auto bytes = assets.source().read("images/" + name + ".svg");
    std::ifstream in(kSources / "images" / (name + ".svg"), std::ios::binary);
    EXPECT_TRUE(bytes && *bytes == std::string(std::istreambuf_iterator<char>(in), {})) << name << ".svg";
  }
  for (const auto& e : fs::directory_iterator(kShipped / "images")) {
    if (e.path().extension() == ".svg") shippedSvg.insert(e.path().filename().string());
    else if (e.path().extension() != ".md") shipped.insert(e.path().filename().string());
  }
  EXPECT_EQ(shipped, expected) << "one WebP per SVG source not shipped as SVG, and no other image";
  EXPECT_EQ(shippedSvg, expectedSvg) << "the SVGs the table ships, and no other";
  const auto& sizes = table.sizes;
  EXPECT_GE(sizes.size(), 20u);

  for (const std::string& name : expected) {
    SCOPED_TRACE(name);
    const auto rendition = smaller.find(name);
    const std::string stem = rendition != smaller.end() ? rendition->second.source : name.substr(0, name.size() - 5);
    const std::string svg = (kSources / "images" / (stem + ".svg")).string();
    // As the game decodes: through the asset source, typed by the extension, then RGBA.
    SDL_Surface* game = rgba(IMG_LoadTyped_RW(assets.source().open("images/" + name), 1, "webp"));
    SDL_Surface* own = rgba(IMG_Load(svg.c_str()));
    ASSERT_NE(own, nullptr) << IMG_GetError();
    // The source rasterized at the rendition's size or the size the table gives, else at its own.
    std::optional<std::pair<int, int>> size;
    if (rendition != smaller.end()) {
      size = std::pair{rendition->second.width, rendition->second.height};
    } else if (const auto listed = sizes.find(stem); listed != sizes.end()) {
      size = listed->second;
      const auto [w, h] = *size;
      EXPECT_TRUE(w <= own->w && h <= own->h && w * h < own->w * own->h)
          << "listed at " << w << "x" << h << ", not smaller than its own " << own->w << "x" << own->h;
      EXPECT_NEAR(double(w) / h, double(own->w) / own->h, 1.0 / h) << "the SVG's proportions";
    }
    SDL_Surface* source = own;
    if (size) {
      SDL_RWops* rw = SDL_RWFromFile(svg.c_str(), "rb");
      source = rgba(IMG_LoadSizedSVG_RW(rw, size->first, size->second));
      SDL_RWclose(rw);
      SDL_FreeSurface(own);
      ASSERT_NE(source, nullptr) << IMG_GetError();
      EXPECT_TRUE(source->w == size->first && source->h == size->second) << source->w << "x" << source->h;
    }
    ASSERT_NE(game, nullptr) << IMG_GetError();
    ASSERT_TRUE(game->w == source->w && game->h == source->h) << game->w << "x" << game->h << " against " << source->w << "x" << source->h;
    const Difference d = difference(game, source);
    if (!POUNCEO_CROSS_BUILT) {
      EXPECT_EQ(d.values, 0) << "channel values differ, by up to " << d.most;
    } else {
      // The art was rasterized by the build machine's SDL_image; this machine's own rasterizer,
      // compared against here, rounds a few anti-aliased edges differently (on aarch64 827 of
      // 113 million channel values, at most 49 in one image, by 1 mostly and at most 9).
      EXPECT_LE(d.values, long(game->w) * game->h * 4 / 1000);
      EXPECT_LE(d.most, 16);
    }
    SDL_FreeSurface(game);
    SDL_FreeSurface(source);
  }
  SDL_Quit();
}

struct ShippedFonts : ::testing::Test {
  void SetUp() override { ASSERT_EQ(TTF_Init(), 0); }
  void TearDown() override { TTF_Quit(); }
  static std::string readFile(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // A shipped font as the game opens it: the compressed file decompressed, the size opened from
  // memory. The decompressed bytes stay for the test program's life.
  static TTF_Font* openShipped(const std::string& name, int size) {
    static std::map<std::string, std::string> files;
    auto it = files.find(name);
    if (it == files.end()) {
      auto bytes = engine::brotliDecompress(readFile(kShipped / "fonts" / (name + ".br")), 16u << 20);
      EXPECT_TRUE(bytes) << name << ".br does not decompress";
      it = files.emplace(name, bytes ? *bytes : std::string()).first;
    }
    TTF_Font* f = TTF_OpenFontRW(SDL_RWFromConstMem(it->second.data(), int(it->second.size())), 1, size);
    EXPECT_NE(f, nullptr) << name << ": " << TTF_GetError();
    return f;
  }
  static TTF_Font* open(const fs::path& file, int size) {
    TTF_Font* f = TTF_OpenFont(file.string().c_str(), size);
    EXPECT_NE(f, nullptr) << file << ": " << TTF_GetError();
    return f;
  }
  struct Pair {
    const char* shipped;
    const char* source;
  };
  static constexpr Pair kPairs[] = {{"PounceoSans.ttf", "DejaVuSans.ttf"}, {"PounceoSans-Bold.ttf", "DejaVuSans-Bold.ttf"}};
};

TEST_F(ShippedFonts, ShipCompressedOnlyAndDecompressToTheSubsetFonts) {
  std::set<std::string> shipped;
  for (const auto& e : fs::directory_iterator(kShipped / "fonts"))
    if (e.path().filename() != "LICENSE") shipped.insert(e.path().filename().string());
  EXPECT_EQ(shipped, (std::set<std::string>{"PounceoSans.ttf.br", "PounceoSans-Bold.ttf.br"}));
  for (const Pair& p : kPairs) {
    SCOPED_TRACE(p.shipped);
    const std::string packed = readFile(kShipped / "fonts" / (std::string(p.shipped) + ".br"));
    const std::string subset = readFile(fs::path(POUNCEO_SUBSET_FONTS_DIR) / p.shipped);
    ASSERT_FALSE(subset.empty());
    EXPECT_LT(packed.size(), subset.size() * 6 / 10) << "brotli at its strongest";
    EXPECT_EQ(engine::brotliDecompress(packed, 16u << 20), subset);
  }
}

// Code points of a UTF-8 text (valid UTF-8 only, as the translations are).
std::vector<Uint32> codePoints(const std::string& s) {
  std::vector<Uint32> out;
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    const int n = c < 0x80 ? 1 : c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
    Uint32 cp = n == 1 ? c : c & (0x7F >> n);
    for (int k = 1; k < n && i + size_t(k) < s.size(); ++k) cp = (cp << 6) | (static_cast<unsigned char>(s[i + size_t(k)]) & 0x3F);
    out.push_back(cp);
    i += size_t(n);
  }
  return out;
}

TEST_F(ShippedFonts, KeepEveryCharacterTheGameShowsOrPlayersLikelyType) {
  // The translations' own characters, the ellipsis a cut label ends with, and a sample of each
  // script and symbol block text from players and the server may bring.
  std::string text = "\u2026\uFFFD";
  for (const auto& e : fs::directory_iterator(kSources / "i18n")) {
    std::ifstream in(e.path());
    const nlohmann::json texts = nlohmann::json::parse(in);
    for (const auto& [key, value] : texts.items())
      if (value.is_string()) text += value.get<std::string>();
  }
  text += "ÀÉÎÕÜßæøåçñ ĄČĘĞİŁŐŠŻž ȘșȚț ẠệỮơư ΑΩαωάϊ АЯаяЁёЇїЄєЎўҐґӘәҚқӨө «»„“”‘’–—·•† €₽₴₸£¥ №™ ←↑→↓ ●■▲◆ ★☆♥♪☺ ✓✔❤ x\u0301";
  const std::vector<Uint32> cps = codePoints(text);
  for (const Pair& p : kPairs) {
    TTF_Font* f = openShipped(p.shipped, 24);
    ASSERT_NE(f, nullptr);
    for (Uint32 cp : cps) {
      if (cp < 0x20) continue;
      EXPECT_TRUE(TTF_GlyphIsProvided32(f, cp)) << p.shipped << " lacks U+" << std::hex << cp;
    }
    // The licence asks that a modified font be renamed: no "Bitstream" or "Vera" in its name.
    EXPECT_STREQ(TTF_FontFaceFamilyName(f), "Pounceo Sans");
    TTF_CloseFont(f);
  }
}

TEST_F(ShippedFonts, DrawExactlyAsTheFullFonts) {
  // Kerning pairs, accents placed as marks, Cyrillic and Greek, symbols, at the sizes of small
  // captions and of headings: hinting, kerning and features all show in these pixels.
  const char* texts[] = {"AVATAR Tyr, Wo. LT Yo \"fi\" 1/4",  "Ёлка, съешь же ещё этих мягких булок",
                         "Tiếng Việt, Ελληνικά, Żółć, Ștefan", "e\u0301 a\u0308 n\u0303 \u2026 \u2116 \u20BD \u2605 \u2192",
                         "Играть 30 секунд — Play for 30 seconds"};
  for (const Pair& p : kPairs)
    for (int size : {17, 34, 61}) {
      TTF_Font* shipped = openShipped(p.shipped, size);
      TTF_Font* full = open(kSources / "fonts" / p.source, size);
      ASSERT_TRUE(shipped && full);
      EXPECT_EQ(TTF_FontLineSkip(shipped), TTF_FontLineSkip(full));
      EXPECT_EQ(TTF_FontAscent(shipped), TTF_FontAscent(full));
      for (const char* t : texts) {
        SCOPED_TRACE(std::string(p.shipped) + " " + std::to_string(size) + ": " + t);
        SDL_Surface* a = TTF_RenderUTF8_Blended(shipped, t, SDL_Color{20, 30, 40, 255});
        SDL_Surface* b = TTF_RenderUTF8_Blended(full, t, SDL_Color{20, 30, 40, 255});
        EXPECT_TRUE(samePixels(a, b));
        SDL_FreeSurface(a);
        SDL_FreeSurface(b);
      }
      TTF_CloseFont(shipped);
      TTF_CloseFont(full);
    }
}

// Characters beyond the fonts (emoji, CJK, scripts left out) and bytes that are no UTF-8 draw
// the font's box glyph: visible ink, never an empty or failed rendering.
TEST_F(ShippedFonts, CharactersOutsideTheFontDrawAsBoxes) {
  TTF_Font* f = openShipped("PounceoSans.ttf", 40);
  ASSERT_NE(f, nullptr);
  struct Case {
    const char* text;
    Uint32 lacking;  // 0: not UTF-8
  };
  for (const Case& c : {Case{"\xF0\x9F\x98\xBA", 0x1F63A}, Case{"\xE7\x8C\xAB", 0x732B}, Case{"\xD7\x90", 0x5D0},
                        Case{"\xFF\xFE", 0}}) {
    const char* t = c.text;
    SCOPED_TRACE(t);
    if (c.lacking) {
      EXPECT_FALSE(TTF_GlyphIsProvided32(f, c.lacking));
    }
    SDL_Surface* s = rgba(TTF_RenderUTF8_Blended(f, t, SDL_Color{0, 0, 0, 255}));
    ASSERT_NE(s, nullptr) << TTF_GetError();
    int ink = 0;
    for (int y = 0; y < s->h; ++y)
      for (int x = 0; x < s->w; ++x) ink += static_cast<const uint8_t*>(s->pixels)[y * s->pitch + x * 4 + 3] > 128;
    EXPECT_GT(ink, 40) << "a box outline";
    SDL_FreeSurface(s);
  }
  TTF_CloseFont(f);
}

}  // namespace
