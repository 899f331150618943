// Background image decoding: a window's frames never wait for a large image.
#include <gtest/gtest.h>

#include <SDL.h>
#include <SDL_image.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>
#include <thread>

#include "engine/Assets.h"
#include "engine/Log.h"
#include "engine/Render.h"
#include "engine/UiControls.h"
#include "tests/support/TestApp.h"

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
    EXPECT_EQ(ctx.prepare(*bg), nullptr) << "the first request only starts the decode";
    SDL_Texture* t = nullptr;
    for (int i = 0; i < 5000 && !t; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      t = ctx.prepare(*bg);
    }
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(bg->width(), 1920) << "the size is known after the pixels went to the renderer";
    EXPECT_EQ(bg->height(), 1080);
    for (int i = 0; i < 2000 && ctx.prepare(*missing) == nullptr && missing->load(); ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_FALSE(missing->load()) << "an undecodable file stays empty";
    // A texture dropped while its decode runs is released safely.
    auto dropped = engine::Texture::fromFile(std::string(POUNCEO_SOURCE_DIR) + "/assets/images/bg_fish.svg");
    EXPECT_EQ(ctx.prepare(*dropped), nullptr);
    dropped.reset();
  }
  SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(target);
  SDL_Quit();
}

namespace {

// A software renderer on an RGBA surface, filled with a pattern so blending shows.
struct Canvas2D {
  SDL_Surface* surface;
  SDL_Renderer* renderer;
  explicit Canvas2D(int w = 160, int h = 120)
      : surface(SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32)),
        renderer(SDL_CreateSoftwareRenderer(surface)) {
    for (int y = 0; y < surface->h; ++y)
      for (int x = 0; x < surface->w; ++x) {
        auto* p = static_cast<uint8_t*>(surface->pixels) + y * surface->pitch + x * 4;
        p[0] = static_cast<uint8_t>(x * 7), p[1] = static_cast<uint8_t>(y * 5), p[2] = 90, p[3] = 255;
      }
  }
  ~Canvas2D() {
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(surface);
  }
  bool samePixels(const Canvas2D& o) const {
    for (int y = 0; y < surface->h; ++y)
      if (std::memcmp(static_cast<uint8_t*>(surface->pixels) + y * surface->pitch,
                      static_cast<uint8_t*>(o.surface->pixels) + y * o.surface->pitch, surface->w * 4) != 0)
        return false;
    return true;
  }
};

// Signed distance of a pixel's centre from a rounded rectangle cut at its filled share
// (negative inside).
float roundedDistance(const engine::Rect& rc, float radius, float fill, float px, float py) {
  radius = std::clamp(radius, 0.f, std::min(rc.w, rc.h) / 2);
  const float qx = std::fabs(px - (rc.x + rc.w / 2)) - (rc.w / 2 - radius);
  const float qy = std::fabs(py - (rc.y + rc.h / 2)) - (rc.h / 2 - radius);
  const float outside = std::hypot(std::max(qx, 0.f), std::max(qy, 0.f));
  const float d = outside + std::min(std::max(qx, qy), 0.f) - radius;
  return std::max(d, px - (rc.x + rc.w * fill));
}

}  // namespace

// A panel is one draw call that covers its shape once: every pixel well inside it shows its
// colour blended exactly once (as a plain filled rectangle there does, so nothing is drawn twice
// and translucent panels stay even), every pixel well outside is untouched, and the edge pixels
// are one or the other. Fractional and negative positions, partial fills, translucent colours,
// circles and panels thinner than their radius.
TEST(Render, RoundedPanelsCoverTheirShapeOnceInOneDrawCall) {
  ASSERT_EQ(SDL_Init(0), 0);
  engine::Log log;
  log.setEcho(false);
  struct Case {
    engine::Rect r;
    float radius, fill;
    engine::Color c;
  };
  std::vector<Case> cases = {
      {{10, 10, 120, 80}, 20, 1, {255, 0, 0, 255}},
      {{10.4f, 7.6f, 100.3f, 60.7f}, 18.5f, 1, {20, 200, 90, 140}},
      {{-12.5f, -7.2f, 90, 70}, 30, 1, {250, 250, 0, 99}},
      {{30.7f, 20.2f, 100, 40}, 20, 0.37f, {0, 0, 255, 200}},
      {{40, 30, 50, 50}, 25, 1, {255, 255, 255, 128}},  // a circle
      {{5, 90.5f, 150, 3.5f}, 8, 1, {10, 10, 10, 255}},  // thinner than its radius
      {{20, 20, 80, 60}, 0, 0.5f, {200, 30, 30, 160}},   // square corners, half filled
  };
  for (int i = 0; i < 40; ++i) {  // and a spread of odd sizes
    const float f = static_cast<float>(i);
    cases.push_back({{f * 1.37f - 8, f * 0.91f - 5, 20 + f * 2.3f, 10 + f * 1.7f}, f * 0.77f, 1 - f / 80,
                     {static_cast<uint8_t>(i * 6), 128, static_cast<uint8_t>(255 - i * 6), static_cast<uint8_t>(60 + i * 4)}});
  }
  auto near = [](const uint8_t* a, const uint8_t* b) {
    for (int k = 0; k < 3; ++k)
      if (std::abs(a[k] - b[k]) > 2) return false;
    return true;
  };
  for (const Case& k : cases) {
    Canvas2D untouched, once, actual;
    SDL_SetRenderDrawBlendMode(once.renderer, k.c.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(once.renderer, k.c.r, k.c.g, k.c.b, k.c.a);
    SDL_RenderFillRect(once.renderer, nullptr);
    SDL_RenderPresent(once.renderer);
    engine::RenderContext ctx(actual.renderer, log);
    ctx.fillRoundedRect(k.r, k.radius, k.c, k.fill);
    SDL_RenderPresent(actual.renderer);
    EXPECT_EQ(ctx.drawCalls(), 1);
    int wrong = 0, firstX = -1, firstY = -1;
    for (int y = 0; y < actual.surface->h; ++y)
      for (int x = 0; x < actual.surface->w; ++x) {
        auto at = [&](const Canvas2D& c) {
          return static_cast<const uint8_t*>(c.surface->pixels) + y * c.surface->pitch + x * 4;
        };
        const float d = roundedDistance(k.r, k.radius, k.fill, static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f);
        const bool painted = near(at(actual), at(once)), clean = near(at(actual), at(untouched));
        const bool ok = d < -1.5f ? painted : d > 1.5f ? clean : painted || clean;
        if (!ok && wrong++ == 0) firstX = x, firstY = y;
      }
    EXPECT_EQ(wrong, 0) << "rect " << k.r.x << "," << k.r.y << " " << k.r.w << "x" << k.r.h << " radius " << k.radius
                        << " fill " << k.fill << ": first wrong pixel " << firstX << "," << firstY;
  }
  SDL_Quit();
}

// A long scrolled list draws only what its viewport shows, and a row cut by the viewport's edge
// still shows its visible part.
TEST(Render, ScrollListDrawsOnlyRowsInView) {
  testing_support::TestApp t{std::string{}, false};
  t->registerScene("List", [](engine::App&, engine::Scene&) {});
  t->loadSceneNow("List");
  engine::GameObject* canvas = t->activeScene()->createObject("Canvas");
  canvas->addComponent<engine::Canvas>();
  engine::GameObject* view = canvas->addChild("Scroll");
  view->transform().size = {600, 400};  // centred: y 340..740 on screen
  auto* scroll = view->addComponent<engine::UiScrollView>();
  auto* layout = scroll->content().addComponent<engine::VerticalLayout>();
  layout->spacing = 10;
  for (int i = 0; i < 300; ++i) {
    engine::GameObject* row = scroll->content().addChild("Row");
    row->transform().size = {600, 50};
    auto* panel = row->addComponent<engine::UiImage>();
    panel->color = {200, 40, 40, 255};
    panel->cornerRadius = 10;
    engine::GameObject* text = row->addChild("Text");
    text->transform().size = {500, 50};
    text->addComponent<engine::UiLabel>()->setText("Row " + std::to_string(i));
  }
  t.frames(2);
  scroll->setScrollOffset({0, 6000 + 25});  // row 100 starts at 6000: half of it is above the view
  t.frames(1);

  SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 1920, 1080, 32, SDL_PIXELFORMAT_RGBA32);
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(target);
  {
    engine::RenderContext ctx(renderer, t->log(), t->assets().sourcePtr());
    engine::drawScene(t.app(), ctx);
    SDL_RenderPresent(renderer);
    // 400 px of 60 px rows: at most 8 rows, a panel and a label each, and the clear.
    EXPECT_LE(ctx.drawCalls(), 1 + 8 * 2);
    EXPECT_GE(ctx.drawCalls(), 1 + 7 * 2);
    auto pixel = [&](int x, int y) { return static_cast<uint8_t*>(target->pixels) + y * target->pitch + x * 4; };
    EXPECT_EQ(pixel(960, 341)[0], 200) << "the cut row shows inside the view";
    EXPECT_EQ(pixel(960, 338)[0], 16) << "and nothing of it above the view";
  }
  SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(target);
}

// A bar chart's bars, in the element's reference pixels, land where they belong in one draw.
TEST(Render, BarsDrawInOneCallAtTheirPlaces) {
  testing_support::TestApp t{std::string{}, false};
  t->registerScene("Chart", [](engine::App&, engine::Scene&) {});
  t->loadSceneNow("Chart");
  engine::GameObject* canvas = t->activeScene()->createObject("Canvas");
  canvas->addComponent<engine::Canvas>();
  engine::GameObject* plot = canvas->addChild("Plot");
  plot->transform().size = {800, 400};  // centred: x 560..1360, y 340..740 on screen
  auto* bars = plot->addComponent<engine::UiBars>();
  bars->color = {250, 10, 10, 255};
  bars->bars = {{0, 300, 20, 100}, {100, 0, 20, 400}, {780, 399, 20, 1}};
  t.frames(1);

  SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 1920, 1080, 32, SDL_PIXELFORMAT_RGBA32);
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(target);
  {
    engine::RenderContext ctx(renderer, t->log());
    engine::drawScene(t.app(), ctx);
    SDL_RenderPresent(renderer);
    EXPECT_EQ(ctx.drawCalls(), 1 + 1) << "the clear and the bars";
    auto red = [&](int x, int y) { return (static_cast<uint8_t*>(target->pixels) + y * target->pitch + x * 4)[0] == 250; };
    EXPECT_TRUE(red(570, 700));
    EXPECT_FALSE(red(570, 630)) << "above the first bar";
    EXPECT_FALSE(red(590, 700)) << "beside it";
    EXPECT_TRUE(red(670, 345));
    EXPECT_TRUE(red(1350, 739));
    EXPECT_FALSE(red(1350, 737));
  }
  SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(target);
}

namespace {
// A screen with a modal layer: a background, a rounded tile and a label under a full-screen
// translucent dimmer that holds a panel and its title. Tests draw one in two apps (a texture
// belongs to one renderer) and compare their screens.
struct Modal {
  testing_support::TestApp t{std::string{}, false};
  engine::GameObject *tile, *dimmer;
  engine::UiLabel *score, *title;
  Modal() {
    t->registerScene("Modal", [](engine::App&, engine::Scene&) {});
    t->loadSceneNow("Modal");
    engine::GameObject* canvas = t->activeScene()->createObject("Canvas");
    canvas->addComponent<engine::Canvas>();
    canvas->addComponent<engine::UiImage>()->color = {30, 120, 60, 255};
    tile = canvas->addChild("Tile");
    tile->transform().size = {500, 300};
    tile->transform().localPosition = {-500, 0};
    auto* tileImage = tile->addComponent<engine::UiImage>();
    tileImage->color = {200, 180, 40, 255};
    tileImage->cornerRadius = 40;
    engine::GameObject* scoreObj = canvas->addChild("Score");
    scoreObj->transform().size = {600, 120};
    scoreObj->transform().localPosition = {0, -400};
    score = scoreObj->addComponent<engine::UiLabel>();
    score->setText("Score 1");
    dimmer = canvas->addChild("Dimmer");
    dimmer->transform().size = {engine::kReferenceWidth, engine::kReferenceHeight};
    dimmer->addComponent<engine::UiImage>()->color = {0, 0, 0, 150};
    engine::GameObject* panel = dimmer->addChild("Panel");
    panel->transform().size = {800, 500};
    panel->addComponent<engine::UiImage>()->color = {240, 230, 210, 255};
    engine::GameObject* titleObj = panel->addChild("Title");
    titleObj->transform().size = {700, 100};
    title = titleObj->addComponent<engine::UiLabel>();
    title->setText("Leaderboard");
    title->color = {20, 20, 20, 255};
    t.frames(1);
  }
};
}  // namespace

// Under a modal layer (a full-screen translucent fill and what lies on it), the layers below are
// drawn once into a texture and copied while they stay the same: every frame has the pixels of
// drawing everything, a change below shows at once, and a renderer without targets draws as always.
TEST(Render, BackdropUnderAModalIsKeptUntilSomethingUnderItChanges) {
  // The same scene in two apps: one drawn with the backdrop kept, one without.
  Modal a, b;
  // A change made to both scenes.
  auto both = [&](auto change) { return [&a, &b, change] { change(a), change(b); }; };

  Canvas2D cached(1920, 1080), plain(1920, 1080);
  engine::RenderContext ctx(cached.renderer, a.t->log(), a.t->assets().sourcePtr());
  engine::RenderContext ref(plain.renderer, b.t->log(), b.t->assets().sourcePtr());
  EXPECT_FALSE(ctx.backdropSupported()) << "a software renderer not told its screen's format";
  ctx.setScreenFormat(SDL_PIXELFORMAT_RGBA32);
  ASSERT_TRUE(ctx.backdropSupported());
  ref.setBackdropSupported(false);
  // Draws a frame both ways; the cached one's draw calls.
  auto frame = [&](const char* what) {
    ctx.resetDrawCalls();
    ref.resetDrawCalls();
    engine::drawScene(a.t.app(), ctx);
    engine::drawScene(b.t.app(), ref);
    SDL_RenderPresent(cached.renderer);
    SDL_RenderPresent(plain.renderer);
    EXPECT_TRUE(cached.samePixels(plain)) << what;
    return ctx.drawCalls();
  };
  struct Step {
    const char* what;
    std::function<void()> change;
    long long reuses, redraws;  // counted after the step's frame
  };
  const long long everything = 1 + 1 + 1 + 1 + 1 + 1 + 1;  // clear, bg, tile, score, dimmer, panel, title
  const std::vector<Step> steps = {
      {"first frame: drawn directly", [] {}, 0, 0},
      {"still the same: drawn into the backdrop", [] {}, 0, 1},
      {"kept", [] {}, 1, 1},
      {"the modal's own text changes: kept", both([](Modal& m) { m.title->setText("Weekly"); }), 2, 1},
      {"a label under it changes: drawn directly", both([](Modal& m) { m.score->setText("Score 2"); }), 2, 1},
      {"then kept again", [] {}, 2, 2},
      {"kept", [] {}, 3, 2},
      {"a shape under it moves", both([](Modal& m) { m.tile->transform().localPosition.x += 1; }), 3, 2},
      {"", [] {}, 3, 3},
      {"a colour under it changes", both([](Modal& m) { m.tile->getComponent<engine::UiImage>()->color.g = 90; }), 3, 3},
      {"", [] {}, 3, 4},
      {"kept", [] {}, 4, 4},
      {"the dimmer's shade changes", both([](Modal& m) { m.dimmer->getComponent<engine::UiImage>()->color.a = 100; }), 4, 4},
      {"", [] {}, 4, 5},
  };
  long long reuses = 0;
  for (const Step& s : steps) {
    s.change();
    const long long calls = frame(s.what);
    EXPECT_EQ(ctx.backdropReuses(), s.reuses) << s.what;
    EXPECT_EQ(ctx.backdropRedraws(), s.redraws) << s.what;
    EXPECT_EQ(ref.drawCalls(), everything) << s.what;
    if (ctx.backdropReuses() > reuses) {
      EXPECT_EQ(calls, 3) << s.what << ": the copy, the panel and its title";
    }
    reuses = ctx.backdropReuses();
  }
  EXPECT_EQ(frame("kept: the copy, the panel and its title"), 3);
  EXPECT_EQ(ctx.backdropReuses(), 5);
  both([](Modal& m) { m.dimmer->setActive(false); })();
  EXPECT_EQ(frame("the modal closed"), 1 + 1 + 1 + 1);
  EXPECT_EQ(ctx.backdropReuses(), 5);
  EXPECT_EQ(ref.backdropReuses() + ref.backdropRedraws(), 0) << "without render targets, never";
}

// A frame that would draw what the screen shows is not drawn: the screen, which keeps what it
// last showed, always looks as it would drawn every frame, and each change is drawn.
TEST(Render, AFrameThatWouldDrawWhatShowsIsNotDrawn) {
  Modal a, b;
  for (Modal* m : {&a, &b}) m->dimmer->setActive(false);  // the modal opens later
  Canvas2D still(1920, 1080), plain(1920, 1080);
  engine::RenderContext ctx(still.renderer, a.t->log(), a.t->assets().sourcePtr());
  engine::RenderContext ref(plain.renderer, b.t->log(), b.t->assets().sourcePtr());
  ctx.setScreenFormat(SDL_PIXELFORMAT_RGBA32);  // with a kept backdrop under the modal too
  ref.setBackdropSupported(false);
  struct Step {
    const char* what;
    std::function<void(Modal&)> change;
    bool drawn;
  };
  const std::vector<Step> steps = {
      {"the first frame", [](Modal&) {}, true},
      {"nothing changed", [](Modal&) {}, false},
      {"still nothing", [](Modal&) {}, false},
      {"a label's text", [](Modal& m) { m.score->setText("Coins 2"); }, true},
      {"after it", [](Modal&) {}, false},
      {"a shape moves a pixel", [](Modal& m) { m.tile->transform().localPosition.x += 1; }, true},
      {"a colour", [](Modal& m) { m.tile->getComponent<engine::UiImage>()->color.g = 90; }, true},
      {"the modal opens", [](Modal& m) { m.dimmer->setActive(true); }, true},
      {"under the modal, nothing changed", [](Modal&) {}, false},
      {"the modal's text", [](Modal& m) { m.title->setText("Shop 2"); }, true},
      {"under the modal, again nothing", [](Modal&) {}, false},
      {"the modal closes", [](Modal& m) { m.dimmer->setActive(false); }, true},
      {"after it", [](Modal&) {}, false},
  };
  for (const Step& s : steps) {
    s.change(a);
    s.change(b);
    ctx.resetDrawCalls();
    EXPECT_EQ(engine::drawScene(a.t.app(), ctx, true), s.drawn) << s.what;
    if (!s.drawn) {
      EXPECT_EQ(ctx.drawCalls(), 0) << s.what;
    }
    engine::drawScene(b.t.app(), ref);
    if (s.drawn) SDL_RenderPresent(still.renderer);
    SDL_RenderPresent(plain.renderer);
    EXPECT_TRUE(still.samePixels(plain)) << s.what << ": the screen shows what drawing every frame shows";
  }
  // A dry pass (the frames that only ask for images) shows nothing: the change is still drawn.
  a.score->setText("Coins 3");
  ctx.setDry(true);
  EXPECT_FALSE(engine::drawScene(a.t.app(), ctx, true));
  ctx.setDry(false);
  EXPECT_TRUE(engine::drawScene(a.t.app(), ctx, true)) << "a change first seen by a dry pass";
  EXPECT_FALSE(engine::drawScene(a.t.app(), ctx, true));
  // The window may have lost its pixels (uncovered, resized, back from the background).
  ctx.shownFrameDigest = 0;
  EXPECT_TRUE(engine::drawScene(a.t.app(), ctx, true)) << "drawn whatever it holds";
  EXPECT_TRUE(engine::drawScene(a.t.app(), ctx, false)) << "asked to draw every frame";
  EXPECT_FALSE(engine::drawScene(a.t.app(), ctx, true));
}

namespace {
// An RGBA surface of the image's size with a pattern under it, so blending shows.
SDL_Surface* patterned(int w, int h) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      auto* p = static_cast<Uint8*>(s->pixels) + y * s->pitch + x * 4;
      p[0] = static_cast<Uint8>(x * 7), p[1] = static_cast<Uint8>(y * 5), p[2] = static_cast<Uint8>(x ^ y), p[3] = 255;
    }
  return s;
}
const std::string kShippedAssets = std::string(POUNCEO_BUILD_DIR) + "/assets";
}  // namespace

// The shipped WebP art draws exactly as SDL_image decodes it, opaque and translucent alike.
TEST(Render, ShippedArtDrawsAsSdlImageDecodesIt) {
  ASSERT_EQ(SDL_Init(0), 0);
  engine::Log log;
  log.setEcho(false);
  const auto source = engine::openAssets(kShippedAssets);
  for (const char* name : {"images/bg_menu.webp", "images/tile_cheese.webp", "images/hero_fish.webp"}) {
    SCOPED_TRACE(name);
    SDL_Surface* decoded = IMG_LoadTyped_RW(source->open(name), 1, "webp");
    ASSERT_NE(decoded, nullptr) << IMG_GetError();
    SDL_Surface* expected = SDL_ConvertSurfaceFormat(decoded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(decoded);
    const int w = expected->w, h = expected->h;
    SDL_Surface* a = patterned(w, h);
    SDL_Surface* b = patterned(w, h);
    SDL_Renderer* ra = SDL_CreateSoftwareRenderer(a);
    SDL_Renderer* rb = SDL_CreateSoftwareRenderer(b);
    {
      engine::RenderContext ctx(ra, log, source);
      auto tex = engine::Texture::fromAsset(source, name);
      ctx.drawTexture(*tex, {0, 0, static_cast<float>(w), static_cast<float>(h)});
      SDL_RenderPresent(ra);
      EXPECT_EQ(tex->width(), w);
    }
    SDL_Texture* t = SDL_CreateTextureFromSurface(rb, expected);
    SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
    SDL_RenderCopy(rb, t, nullptr, nullptr);
    SDL_RenderPresent(rb);
    EXPECT_EQ(std::memcmp(a->pixels, b->pixels, static_cast<size_t>(a->pitch) * h), 0);
    SDL_DestroyTexture(t);
    SDL_DestroyRenderer(ra);
    SDL_DestroyRenderer(rb);
    SDL_FreeSurface(a);
    SDL_FreeSurface(b);
    SDL_FreeSurface(expected);
  }
  SDL_Quit();
}

// A window's context exists before its renderer: a pass over the first screen then only starts
// decodes, and the images draw once the renderer is attached.
TEST(Render, AContextWithoutRendererStartsDecodesThatDrawOnceAttached) {
  ASSERT_EQ(SDL_Init(0), 0);
  engine::Log log;
  log.setEcho(false);
  const auto source = engine::openAssets(kShippedAssets);
  SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_RGBA32);
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(target);
  {
    engine::RenderContext ctx(nullptr, log, source);
    ctx.enableBackgroundDecoding(1);
    auto tile = engine::Texture::fromAsset(source, "images/tile_cheese.webp");
    ctx.drawTexture(*tile, {0, 0, 64, 64});
    EXPECT_EQ(ctx.waitingImages(), 1);
    EXPECT_EQ(ctx.drawCalls(), 0);
    EXPECT_FALSE(ctx.backdropSupported());
    ctx.attachRenderer(renderer);
    SDL_Texture* t = nullptr;
    for (int i = 0; i < 5000 && !t; ++i) {
      t = ctx.prepare(*tile);
      if (!t) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_NE(t, nullptr) << "the decode started before the renderer reaches it";
    EXPECT_EQ(tile->width(), 392);  // shipped at its drawn size (tools/pounceo-assets/art_sizes.txt)
    ctx.drawTexture(*tile, {0, 0, 64, 64});
    EXPECT_EQ(ctx.drawCalls(), 1);
  }
  SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(target);
  SDL_Quit();
}

// An image shown asks for the one its screen shows next: that one decodes (an SVG of the tour,
// rasterized at its own size) and uploads meanwhile, and no frame counts it as waited for.
TEST(Render, AShownImageDecodesTheNextAheadWithoutHoldingTheFrame) {
  testing_support::TestApp t{std::string{}, false};
  t->registerScene("Tour", [](engine::App&, engine::Scene&) {});
  t->loadSceneNow("Tour");
  const auto source = engine::openAssets(kShippedAssets);
  engine::GameObject* canvas = t->activeScene()->createObject("Canvas");
  canvas->addComponent<engine::Canvas>();
  engine::GameObject* art = canvas->addChild("Art");
  art->transform().size = {900, 600};
  auto* image = art->addComponent<engine::UiImage>();
  image->sprite = engine::Texture::fromAsset(source, "images/onboard_1.webp");
  image->next = engine::Texture::fromAsset(source, "images/onboard_2.svg");
  SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 1920, 1080, 32, SDL_PIXELFORMAT_RGBA32);
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(target);
  {
    engine::RenderContext ctx(renderer, t->log(), source);
    ctx.enableBackgroundDecoding(1);
    auto frame = [&] {
      ctx.resetWaitingImages();
      engine::drawScene(t.app(), ctx);
      return ctx.waitingImages();
    };
    EXPECT_EQ(frame(), 1) << "the shown image is waited for";
    EXPECT_FALSE(image->next->decoded()) << "the next is not asked for before this one shows";
    int waiting = 1;
    for (int i = 0; i < 5000 && waiting > 0; ++i) {
      waiting = frame();
      if (waiting) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(waiting, 0);
    for (int i = 0; i < 5000 && !image->next->decoded(); ++i) {
      EXPECT_EQ(frame(), 0) << "frames do not wait for the next image";
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(image->next->decoded()) << "the next image is on the renderer before its screen";
    EXPECT_EQ(image->next->width(), 900);
    EXPECT_EQ(image->next->height(), 600);
  }
  SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(target);
}

// A window smaller than the 1920x1080 canvas: images decode at the scale the screen shows them,
// keep their own size for layout, show the same picture as the full decode drawn scaled, and
// decode again, in the background and without a frame going without them, when the screen grows.
TEST(Render, ImagesDecodeAtTheScreensScaleAndAgainWhenItGrows) {
  testing_support::TestApp t{std::string{}, false};
  t->registerScene("Menu", [](engine::App&, engine::Scene&) {});
  t->loadSceneNow("Menu");
  const auto source = engine::openAssets(kShippedAssets);
  engine::GameObject* canvas = t->activeScene()->createObject("Canvas");
  canvas->addComponent<engine::Canvas>();
  engine::GameObject* art = canvas->addChild("Tile");
  art->transform().size = {392, 294};
  auto* image = art->addComponent<engine::UiImage>();
  image->sprite = engine::Texture::fromAsset(source, "images/tile_cheese.webp");
  Canvas2D screen(960, 540);
  SDL_RenderSetLogicalSize(screen.renderer, 1920, 1080);
  engine::RenderContext ctx(screen.renderer, t->log(), source);
  ctx.enableBackgroundDecoding(1);
  ctx.setDecodeScale(0.5f);
  auto frame = [&] {
    ctx.resetWaitingImages();
    SDL_SetRenderDrawColor(screen.renderer, 0, 0, 0, 255);
    SDL_RenderClear(screen.renderer);
    engine::drawScene(t.app(), ctx);
    return ctx.waitingImages();
  };
  auto uploaded = [&] {
    int w = 0, h = 0;
    if (SDL_Texture* gpu = ctx.prepare(*image->sprite)) SDL_QueryTexture(gpu, nullptr, nullptr, &w, &h);
    return std::pair{w, h};
  };
  // The drawn tile's mean colour: the same picture decoded small or shrunk by the renderer.
  auto meanColour = [&] {
    double sum[3] = {0, 0, 0};
    int n = 0;
    for (int y = 540 / 2 - 147 / 2 + 4; y < 540 / 2 + 147 / 2 - 4; ++y)
      for (int x = 480 - 98 + 4; x < 480 + 98 - 4; ++x, ++n)
        for (int c = 0; c < 3; ++c) sum[c] += static_cast<uint8_t*>(screen.surface->pixels)[y * screen.surface->pitch + x * 4 + c];
    return std::array<double, 3>{sum[0] / n, sum[1] / n, sum[2] / n};
  };

  int waiting = frame();
  EXPECT_EQ(waiting, 1);
  for (int i = 0; i < 5000 && waiting > 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    waiting = frame();
  }
  ASSERT_EQ(waiting, 0);
  EXPECT_EQ(uploaded(), (std::pair{196, 147})) << "decoded at half its size";
  EXPECT_EQ(image->sprite->width(), 392) << "its own size stays what layout sees";
  EXPECT_EQ(image->sprite->height(), 294);
  const auto small = meanColour();

  ctx.setDecodeScale(1);
  for (int i = 0; i < 5000 && uploaded().first != 392; ++i) {
    EXPECT_EQ(frame(), 0) << "the half-size pixels show while the full ones decode";
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  EXPECT_EQ(uploaded(), (std::pair{392, 294})) << "decoded again once the screen shows it larger";
  EXPECT_EQ(frame(), 0);
  const auto full = meanColour();
  for (int c = 0; c < 3; ++c) EXPECT_NEAR(small[c], full[c], 2.0) << "channel " << c;
}

// A recorded frame lists what it drew in order, each image once with the pixels it was drawn
// with, so a plain program can draw the same; dry passes record nothing.
TEST(Render, ARecordedFrameListsItsDrawingWithEachImagesPixels) {
  ASSERT_EQ(SDL_Init(0), 0);
  engine::Log log;
  log.setEcho(false);
  Canvas2D canvas;
  std::vector<uint8_t> rgba(4 * 3 * 2);
  for (size_t i = 0; i < rgba.size(); ++i) rgba[i] = static_cast<uint8_t>(i * 9);
  auto image = engine::Texture::fromRgba(3, 2, rgba.data(), "tiny");
  engine::DrawRecording recording;
  {
    engine::RenderContext ctx(canvas.renderer, log);
    ctx.setDry(true);
    ctx.record(&recording);
    ctx.fillRect({1, 2, 3, 4}, {9, 9, 9, 255});
    ctx.setDry(false);
    ctx.clear({1, 2, 3, 255});
    ctx.drawTexture(*image, {10, 20, 30, 40});
    ctx.fillRoundedRect({5, 6, 50, 40}, 8, {200, 100, 50, 128}, 0.5f);
    ctx.drawTexture(*image, {1, 2, 3, 4}, 0, false, false, {255, 255, 255, 128});
    ctx.record(nullptr);
    ctx.fillRect({1, 2, 3, 4}, {9, 9, 9, 255});
  }
  EXPECT_EQ(recording.commands,
            "clear 1 2 3 255\n"
            "image 0 3 2 0\n"
            "copy 0 10 20 30 40 0 0 0 255 255 255 255 0 0 1 1\n"
            "rounded 5 6 50 40 8 200 100 50 128 0.5\n"
            "copy 0 1 2 3 4 0 0 0 255 255 255 128 0 0 1 1\n");
  ASSERT_EQ(recording.images.size(), 1u);
  SDL_Surface* s = recording.images[0];
  ASSERT_NE(s, nullptr);
  ASSERT_EQ(s->w, 3);
  ASSERT_EQ(s->h, 2);
  for (int y = 0; y < 2; ++y)
    EXPECT_EQ(std::memcmp(static_cast<uint8_t*>(s->pixels) + y * s->pitch, rgba.data() + y * 12, 12), 0) << "row " << y;
  SDL_Quit();
}
