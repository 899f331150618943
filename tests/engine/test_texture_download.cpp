// Texture download: an image over loopback HTTP decodes (at first use or on a worker);
// anything else ends as an error.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "engine/App.h"
#include "engine/TextureDownload.h"
#include "tests/support/TestApp.h"
#include "tests/support/TestHttpServer.h"

namespace {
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
  server.Get("/junk.png", [](const httplib::Request&, httplib::Response& res) { res.set_content("not an image", "image/png"); });

  struct Case {
    std::string path;
    engine::HttpResult want;
  } cases[] = {{"/coin.svg", engine::HttpResult::Success},
               {"/junk.png", engine::HttpResult::DataProcessingError},
               {"/missing.png", engine::HttpResult::ProtocolError}};
  // Decoded on first use, or on a worker before done() turns true.
  engine::WorkerPool workers(1);
  for (engine::WorkerPool* pool : {static_cast<engine::WorkerPool*>(nullptr), &workers}) {
    for (const auto& c : cases) {
      engine::TextureDownload d(t->http(), server.url(c.path), {}, pool);
      ASSERT_TRUE(testsupport::pumpUntil([&] { return d.done(); }, [&] { t->http().step(); })) << c.path;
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
