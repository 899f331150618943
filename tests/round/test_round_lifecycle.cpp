// The app going to the background and back, and running low on memory, in the middle of a round.
#include <gtest/gtest.h>

#include <SDL.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "engine/Assets.h"
#include "engine/Render.h"
#include "core/PrefKeys.h"
#include "tests/round/RoundFixture.h"
#include "tests/support/TestHttpServer.h"

using roundtest::RoundFixture;

namespace {

// Sends SDL application events into a running round and compares its state before and after. Each
// test opens a round through the fixture, lets it play, passes events to the app's handler with
// send, then checks that the countdown, score, reports and drawn picture come through unchanged.
// send also expects the handler to accept each event, and fileBytes lets two screenshots be
// compared byte for byte.
void send(engine::App& app, Uint32 type) {
  SDL_Event e{};
  e.type = type;
  EXPECT_TRUE(app.handleAppEvent(e));
}

// A file that cannot be opened reads as an empty string, so two missing files would compare equal;
// asserting each screenshot first rules that out.
std::string fileBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream ss;
  ss << in.rdbuf();
  return ss.str();
}

TEST_F(RoundFixture, BackgroundHoldsTheCountdownAndComingBackCarriesOnWritingNothingTwice) {
  // With a player identifier the finished round submits its score and waits, so the round scene is
  // still there to inspect at the end. The closed port keeps the submission on this machine.
  t->prefs().setText(prefkeys::kUserId, "player");
  t->settings().set("competitionBaseUrl", testsupport::closedPortUrl());
  openRound(true, GameDuration::Sec30);
  t.frames(1);
  seconds(10);
  const float before = fill();
  // 10 of 30 seconds are played, leaving 20 / 30.
  EXPECT_NEAR(before, 2.f / 3, 0.01f);
  const auto events = t.events().names();
  const long long frame = t->time().frameCount;

  send(t.app(), SDL_APP_WILLENTERBACKGROUND);
  send(t.app(), SDL_APP_DIDENTERBACKGROUND);
  EXPECT_TRUE(t->inBackground());
  // Forty seconds is more than the 20 left, so a countdown still running would have ended the
  // round.
  seconds(40);  // the loop keeps turning; no frame of the game runs
  EXPECT_EQ(t->time().frameCount, frame);
  EXPECT_EQ(fill(), before);
  EXPECT_TRUE(obj("Mouse")->activeSelf());
  EXPECT_EQ(t->time().timeScale, 1.f) << "the owner's pause is not the platform's";

  send(t.app(), SDL_APP_WILLENTERFOREGROUND);
  send(t.app(), SDL_APP_DIDENTERFOREGROUND);
  // The repeated event must change nothing.
  send(t.app(), SDL_APP_DIDENTERFOREGROUND);
  EXPECT_FALSE(t->inBackground());
  EXPECT_EQ(t.events().names(), events) << "going away and back reports nothing";
  // 10 + 19.5 is 29.5 of 30 seconds played, so the round must still be on.
  seconds(19.5f);
  EXPECT_TRUE(obj("Mouse")->activeSelf()) << "the time away was counted";
  ASSERT_TRUE(t.runUntil([&] { return !obj("Mouse")->activeSelf(); }, 60));
  t.frames(5);
  EXPECT_EQ(t->prefs().getInt(prefkeys::kPlayedFree, 0), 1) << "one finished round, counted once";
  EXPECT_EQ(t.events().count("start_count"), 1u);
}

TEST_F(RoundFixture, LowMemoryDropsDecodedImagesAndTheRoundDrawsTheSame) {
  openRound();
  t.frames(3);
  for (int i = 0; i < 3; ++i) {
    t.click("Mouse");
    t.frames(2);
  }
  const std::string caught = score()->text();
  const std::string before = t.dataDir() + "/before.png", after = t.dataDir() + "/after.png";
  ASSERT_TRUE(t->screenshot(before));

  // A window keeps its images on the renderer; pixels made in memory cannot be decoded again.
  SDL_Surface* target = SDL_CreateRGBSurfaceWithFormat(0, 64, 64, 32, SDL_PIXELFORMAT_RGBA32);
  SDL_Renderer* renderer = SDL_CreateSoftwareRenderer(target);
  {
    // The inner block ends the context before its renderer and surface are destroyed.
    engine::RenderContext ctx(renderer, t->log(), t->assets().sourcePtr());
    auto background = t->assets().texture("images/bg_cheese.webp");
    const uint8_t red[4] = {255, 0, 0, 255};
    auto made = engine::Texture::fromRgba(1, 1, red);
    ASSERT_NE(ctx.prepare(*background), nullptr);
    ASSERT_NE(ctx.prepare(*made), nullptr);

    send(t.app(), SDL_APP_LOWMEMORY);
    EXPECT_FALSE(background->decoded());
    EXPECT_TRUE(made->decoded());
    EXPECT_EQ(background->width(), 1920) << "the size is kept";
    EXPECT_NE(ctx.prepare(*background), nullptr) << "decoded again when drawn";
  }
  SDL_DestroyRenderer(renderer);
  SDL_FreeSurface(target);

  ASSERT_TRUE(t->screenshot(after));
  EXPECT_EQ(fileBytes(after), fileBytes(before));
  EXPECT_EQ(score()->text(), caught);
  EXPECT_TRUE(t.logContains("Low memory"));
}

}  // namespace
