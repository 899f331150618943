// Labels keep their text inside their element: smaller type first, then wrapping, then an
// ellipsis for one line that still does not fit.
#include <gtest/gtest.h>

#include <SDL.h>

#include "engine/App.h"
#include "engine/Render.h"
#include "engine/Ui.h"
#include "tests/support/TestApp.h"

namespace {

// Checks that a label's drawn text keeps within its element. For each test a software renderer, a
// render context and a blank scene with a canvas are set up, and label() hangs new labels on that
// canvas. The tests then read the fitted result back through the context, as an ink rectangle or
// as a rendered image. TearDown goes in the reverse order of creation: the context, then the
// renderer it was built on, then the surface that renderer draws to.
struct LabelFit : ::testing::Test {
  void SetUp() override {
    target = SDL_CreateRGBSurfaceWithFormat(0, 8, 8, 32, SDL_PIXELFORMAT_RGBA32);
    renderer = SDL_CreateSoftwareRenderer(target);
    ASSERT_NE(renderer, nullptr);
    ctx.emplace(renderer, t->log());
    t->registerScene("Blank", [](engine::App&, engine::Scene&) {});
    t->loadSceneNow("Blank");
    canvas = t->activeScene()->createObject("Canvas");
    canvas->addComponent<engine::Canvas>();
  }
  void TearDown() override {
    ctx.reset();
    SDL_DestroyRenderer(renderer);
    SDL_FreeSurface(target);
  }
  // The counter gives each label of a test its own name. A minShrink of 1 rules out smaller type,
  // so text that is too long has to be cut instead.
  engine::UiLabel* label(const std::string& text, engine::Vec2 size, bool wrap, float minShrink = 0.6f) {
    engine::GameObject* o = canvas->addChild("Label" + std::to_string(++count));
    o->transform().size = size;
    auto* l = o->addComponent<engine::UiLabel>();
    l->setText(text);
    l->fontSize = 48;
    l->wrap = wrap;
    l->minShrink = minShrink;
    return l;
  }
  // Half a pixel of slack on every side absorbs rounding between float layout and whole-pixel
  // images.
  static bool inside(const engine::Rect& in, const engine::Rect& out) {
    return in.x >= out.x - 0.5f && in.y >= out.y - 0.5f && in.x + in.w <= out.x + out.w + 0.5f &&
           in.y + in.h <= out.y + out.h + 0.5f;
  }

  testing_support::TestApp t;
  SDL_Surface* target = nullptr;
  SDL_Renderer* renderer = nullptr;
  std::optional<engine::RenderContext> ctx;
  engine::GameObject* canvas = nullptr;
  int count = 0;
};

TEST_F(LabelFit, TextStaysInsideItsElement) {
  struct Case {
    const char* what;
    std::string text;
    engine::Vec2 size;
    bool wrap;
    float minShrink;
  };
  const Case cases[] = {
      {"fits as it is", "Cat", {400, 80}, true, 0.6f},
      {"one line, a little smaller", "Играть 30 секунд", {400, 80}, true, 0.6f},
      {"wrapped onto two lines", "Очистить кэш и все скачанные игры недели", {420, 160}, true, 0.6f},
      {"one line cut with an ellipsis", "Sir Pounce-a-lot the Magnificent", {300, 80}, false, 1},
      {"Cyrillic cut at a letter", "Лунная кошка Маркиза Пушистая", {250, 80}, false, 1},
      {"too short for any text", "Кот", {300, 10}, false, 0.6f},
      {"characters the font lacks, as boxes", "Мурка \xF0\x9F\x98\xBA \xE7\x8C\xAB \xFF", {400, 80}, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    engine::UiLabel* l = label(c.text, c.size, c.wrap, c.minShrink);
    const engine::Rect box = engine::screenRect(l->gameObject());
    auto ink = l->inkRect(*ctx);
    ASSERT_TRUE(ink);
    // The element 10 px high cannot hold a line of text, so its case skips the box check and is
    // held to the width alone.
    if (c.size.y >= 40) {
      EXPECT_TRUE(inside(*ink, box)) << ink->x << "," << ink->y << " " << ink->w << "x" << ink->h;
    }
    EXPECT_LE(l->rendered(*ctx)->width(), static_cast<int>(c.size.x));
  }
}

TEST_F(LabelFit, ShortTextKeepsItsSizeAndLongTextIsCutNotShrunkWhenAskedTo) {
  engine::UiLabel* shortName = label("Tom", {300, 80}, false, 1);
  engine::UiLabel* longName = label(std::string(200, 'W'), {300, 80}, false, 1);
  // Height stands in for type size here: with shrinking ruled out, the 200 letters must come out
  // as high as "Tom".
  const int shortHeight = shortName->rendered(*ctx)->height();
  EXPECT_EQ(longName->rendered(*ctx)->height(), shortHeight) << "the same type size for every name";
  EXPECT_GT(longName->rendered(*ctx)->width(), 200) << "cut near the width, not to nothing";
  // A changed element size is a new layout: the text is fitted again.
  longName->gameObject().transform().size.x = 600;
  EXPECT_GT(longName->rendered(*ctx)->width(), 500);
}

}  // namespace
