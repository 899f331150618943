// Texture download: an image over loopback HTTP decodes (at first use or on a worker);
// anything else ends as an error.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/App.h"
#include "engine/TextureDownload.h"
#include "tests/support/Images.h"
#include "tests/support/TestApp.h"
#include "tests/support/TestHttpServer.h"

namespace {
// Binary mode keeps the bytes as they are on disk; a file that can't be opened gives an empty
// string, not an error.
std::string readFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream ss;
  ss << in.rdbuf();
  return ss.str();
}
}  // namespace

TEST(TextureDownload, DecodesAnImageAndRefusesOtherBytes) {
  testing_support::TestApp t({}, false);
  testsupport::TestHttpServer server;
  const std::string svg = readFile(std::string(POUNCEO_SOURCE_DIR) + "/assets/images/icon_coin.svg");
  ASSERT_FALSE(svg.empty());
  server.Get("/coin.svg", [&](const httplib::Request&, httplib::Response& res) { res.set_content(svg, "image/svg+xml"); });
  // Answers normally and claims a PNG type, so only decoding the body can reveal the failure. No
  // handler exists for /missing.png, so that request gets a 404 instead.
  server.Get("/junk.png", [](const httplib::Request&, httplib::Response& res) { res.set_content("not an image", "image/png"); });

  struct Case {
    std::string path;
    engine::HttpResult want;
  } cases[] = {{"/coin.svg", engine::HttpResult::Success},
               {"/junk.png", engine::HttpResult::DataProcessingError},
               {"/missing.png", engine::HttpResult::ProtocolError}};
  // Decoded on first use, or on a worker before done() turns true.
  engine::WorkerPool workers(1);
  // The cast gives both list entries the same pointer type, which the braced list needs to deduce
  // its own.
  for (engine::WorkerPool* pool : {static_cast<engine::WorkerPool*>(nullptr), &workers}) {
    for (const auto& c : cases) {
      engine::TextureDownload d(t->http(), server.url(c.path), {}, pool);
      // The download advances only while the HTTP client is stepped, so each wait pumps it.
      ASSERT_TRUE(testsupport::pumpUntil([&] { return d.done(); }, [&] { t->http().step(); })) << c.path;
      // Read before texture() is called: even without a pool, the junk body must already show as a
      // decoding error here.
      EXPECT_EQ(d.result(), c.want) << c.path;
      if (c.want == engine::HttpResult::Success) {
        ASSERT_NE(d.texture(), nullptr);
        EXPECT_EQ(d.texture()->width(), 128);
      } else {
        EXPECT_EQ(d.texture(), nullptr);
        EXPECT_FALSE(d.error().empty());
      }
    }
  }
}

TEST(TextureDownload, PicturesDecodeAtTheSizeTheyAreDrawnAt) {
  testing_support::TestApp t({}, false);
  const std::string svg = readFile(std::string(POUNCEO_SOURCE_DIR) + "/assets/images/icon_coin.svg");  // 128x128
  const std::string png = testing_support::solidPng(400, 200, 0xff0000ffu);
  const struct {
    const std::string* bytes;
    // The picture keeps its proportions: with fitInside false the larger of the two box-to-image
    // ratios sets the scale, with true the smaller. For the 400x200 PNG in a 100x100 box the
    // ratios are 0.25 and 0.5, giving 200x100 or 100x50.
    engine::ImageBox box;
    int w, h;
  } cases[] = {
      {&svg, {}, 128, 128},                // no box: its own size
      {&svg, {64, 64, false}, 64, 64},
      {&svg, {300, 100, false}, 300, 300},  // covers the box
      {&svg, {300, 100, true}, 100, 100},   // fits in it
      {&svg, {512, 512, true}, 512, 512},   // drawn larger: rasterised larger, sharp
      {&png, {100, 100, false}, 200, 100},
      {&png, {100, 100, true}, 100, 50},
      {&png, {1000, 1000, false}, 400, 200},  // never scaled up
  };
  for (const auto& c : cases) {
    engine::TexturePtr tex = engine::decodeImageFor(*c.bytes, c.box);
    // Stops the test on a null texture, since the size checks dereference it.
    ASSERT_TRUE(tex) << c.box.width << "x" << c.box.height;
    EXPECT_EQ(tex->width(), c.w) << c.box.width << "x" << c.box.height << (c.box.fitInside ? " fit" : "");
    EXPECT_EQ(tex->height(), c.h) << c.box.width << "x" << c.box.height << (c.box.fitInside ? " fit" : "");
  }
  // The box is valid, so the null result comes from the bytes alone.
  EXPECT_FALSE(engine::decodeImageFor("not an image", {10, 10, false}));
}
