/*
 * Runs the package cache against a local HTTP server and a temporary folder, and checks what is
 * downloaded, stored and handed back. A fetch returns a handle at once; the test then steps the
 * HTTP client and the cache until the handle is done, and takes the package or reads the error.
 * The server's request count tells a cache hit from a new download, and listing the folder shows
 * whether anything was left behind.
 */
#include "engine/PackageCache.h"

#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>
#include <zip.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "engine/Http.h"
#include "engine/Log.h"
#include "tests/support/Images.h"
#include "tests/support/TestHttpServer.h"

namespace fs = std::filesystem;
using engine::PackageCache;
using engine::PackageFetch;

namespace {

std::string onePixelPng() { return testing_support::solidPng(1, 0xff0000ffu); }

// A valid package with one template "dot", as archive bytes.
std::string packageBytes(const fs::path& scratch) {
  // The one image serves as both frame and background, so the archive needs only two entries.
  const std::string manifest =
      R"({"format": 1, "templates": [{"name": "dot", "sprite": {"frames": ["dot.png"], "fps": 1, "width": 8, "height": 8},
          "components": [{"type": "LocalGameResources", "images": {"background": "dot.png"}}]}]})";
  const std::string png = onePixelPng();
  const std::string path = (scratch / "built.zip").string();
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  // Both sources point into manifest and png without copying, so those strings must live until
  // zip_close, which reads them and writes the archive.
  zip_file_add(z, "manifest.json", zip_source_buffer(z, manifest.data(), manifest.size(), 0), 0);
  zip_file_add(z, "dot.png", zip_source_buffer(z, png.data(), png.size(), 0), 0);
  zip_close(z);
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  // The scratch file is removed so that only the returned bytes remain; the server sends these.
  fs::remove(path);
  return bytes;
}

// Keeps the cache folder one level below the temporary root, so files made by the test itself do
// not show up in folderFiles(). The members are declared in order of need: http_ is built from
// log_, and cache_ uses both.
class PackageCacheTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "pounceo-cache-XXXXXX").string();
    ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
    root_ = tmpl;
    folder_ = root_ / "packages";
    log_.setEcho(false);
    log_.setCapture(true);
    bytes_ = packageBytes(root_);
    // The handler reads bytes_ when a request arrives, through the captured fixture, so bytes_
    // must not change while a download is running.
    server_.Get("/pkg/beetle\\.pkg", [this](const httplib::Request&, httplib::Response& res) {
      res.set_content(bytes_, "application/octet-stream");
    });
    // The packages folder does not exist yet; the cache has to create it, which ready() confirms.
    cache_ = std::make_unique<PackageCache>(folder_.string(), http_, log_);
    ASSERT_TRUE(cache_->ready());
  }
  void TearDown() override {
    // The cache goes first, so it is no longer using the folder when the folder is deleted.
    cache_.reset();
    fs::remove_all(root_);
  }

  // Steps the client before the cache, so that data which has just arrived can be handled in the
  // same round. Callers assert the result, since a fetch that does not finish must fail the test.
  bool pump(const PackageFetch& f) {
    return testsupport::pumpUntil([&] { return f.done(); }, [&] { http_.step(); cache_->step(); });
  }
  std::vector<std::string> folderFiles() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(folder_)) names.push_back(e.path().filename().string());
    return names;
  }
  std::string url() const { return server_.url("/pkg/beetle.pkg"); }

  fs::path root_, folder_;
  engine::Log log_;
  engine::HttpClient http_{log_};
  testsupport::TestHttpServer server_;
  std::string bytes_;
  std::unique_ptr<PackageCache> cache_;
};

// Follows one address through a miss, a hit, a clear and a second miss. The request count stays at
// 1 after the hit and reaches 2 only after the clear.
TEST_F(PackageCacheTest, DownloadsOnceThenServesFromCacheUntilCleared) {
  EXPECT_FALSE(cache_->isCached(url(), 1));
  EXPECT_EQ(cache_->occupiedBytes(), 0u);

  auto first = cache_->fetch(url(), 1);
  EXPECT_FALSE(first->done());
  ASSERT_TRUE(pump(*first));
  EXPECT_EQ(first->error(), "");
  EXPECT_FALSE(first->servedFromCache());
  auto package = first->takePackage();
  ASSERT_NE(package, nullptr);
  EXPECT_EQ(package->templateNames(), std::vector<std::string>{"dot"});

  EXPECT_TRUE(cache_->isCached(url(), 1));
  // The number is part of the key: the same address with 2 is a different entry and would have to
  // be downloaded.
  EXPECT_FALSE(cache_->isCached(url(), 2));
  EXPECT_EQ(cache_->occupiedBytes(), bytes_.size());
  // One stored file, named by the cache alone; no temporary file is left.
  EXPECT_EQ(folderFiles(), std::vector<std::string>{PackageCache::fileNameFor(url(), 1)});
  // The stored name must not carry any of the address's own file name.
  EXPECT_EQ(folderFiles()[0].find("beetle"), std::string::npos);

  auto second = cache_->fetch(url(), 1);
  ASSERT_TRUE(second->done());  // served at once, no network
  EXPECT_TRUE(second->servedFromCache());
  EXPECT_NE(second->takePackage(), nullptr);
  EXPECT_EQ(server_.requestCount(), 1u);

  // A package loaded from the cache still loads its template after the cache is emptied.
  auto load = package->loadTemplate("dot");
  package.reset();
  // The load has not been stepped yet and its package is gone, so it must finish without the
  // stored file.
  EXPECT_TRUE(cache_->clear());
  EXPECT_EQ(cache_->occupiedBytes(), 0u);
  EXPECT_FALSE(cache_->isCached(url(), 1));
  while (!load->done()) load->step();
  EXPECT_NE(load->result(), nullptr) << load->error();

  auto third = cache_->fetch(url(), 1);
  ASSERT_TRUE(pump(*third));
  EXPECT_NE(third->takePackage(), nullptr);
  EXPECT_EQ(server_.requestCount(), 2u);
}

TEST_F(PackageCacheTest, CutDownloadLeavesNoEntryAndTheNextFetchStartsAgain) {
  // The server promises the whole package, sends half of it and closes the connection.
  server_.Get("/pkg/beetle\\.pkg", [this](const httplib::Request&, httplib::Response& res) {
    res.set_content_provider(bytes_.size(), "application/octet-stream",
                             [this](size_t offset, size_t, httplib::DataSink& sink) {
                               // The first call has offset 0, sends half and returns true. The
                               // next call starts at the half and returns false, which ends the
                               // response short of the promised length.
                               if (offset == 0) sink.write(bytes_.data(), bytes_.size() / 2);
                               return offset == 0;
                             });
  });
  auto cut = cache_->fetch(url(), 1);
  ASSERT_TRUE(pump(*cut));
  EXPECT_EQ(cut->takePackage(), nullptr);
  EXPECT_NE(cut->error(), "");
  EXPECT_FALSE(cache_->isCached(url(), 1));
  // Checks the whole folder, not just the entry, so a partial temporary file would fail here as
  // well.
  EXPECT_TRUE(folderFiles().empty());

  server_.Get("/pkg/beetle\\.pkg", [this](const httplib::Request&, httplib::Response& res) {
    res.set_content(bytes_, "application/octet-stream");
  });
  auto again = cache_->fetch(url(), 1);
  ASSERT_TRUE(pump(*again));
  EXPECT_NE(again->takePackage(), nullptr);
  // One request for the cut download and one for the new fetch: the cache did not retry by itself
  // in between.
  EXPECT_EQ(server_.requestCount(), 2u);
  EXPECT_TRUE(cache_->isCached(url(), 1));
}

// Both fetches are made before anything is stepped, so the second finds the first one's download
// still running and joins it.
TEST_F(PackageCacheTest, ConcurrentFetchesOfOneAddressShareOneDownload) {
  auto a = cache_->fetch(url(), 1);
  auto b = cache_->fetch(url(), 1);
  EXPECT_EQ(cache_->activeDownloads(), 1u);
  ASSERT_TRUE(pump(*a));
  // Only a was pumped; b must be done at the same moment, with no further steps.
  ASSERT_TRUE(b->done());
  auto pa = a->takePackage();
  auto pb = b->takePackage();
  ASSERT_NE(pa, nullptr);
  ASSERT_NE(pb, nullptr);
  // The download is shared but the package is not: each fetch gets its own object to own and
  // destroy.
  EXPECT_NE(pa.get(), pb.get());
  EXPECT_EQ(server_.requestCount(), 1u);
  EXPECT_EQ(folderFiles().size(), 1u);
}

TEST_F(PackageCacheTest, FailedFetchesYieldNoPackageAndStoreNothing) {
  server_.Get("/pkg/text\\.pkg", [](const httplib::Request&, httplib::Response& res) {
    res.set_content("this is no package", "text/plain");
  });
  // One row of the table below. A server answer that is not a package leaves error() empty and
  // shows only as a null package and a log line; the other cases set error().
  struct Case {
    const char* label;
    std::string address;
    bool errorText;        // the fetch reports an error, as opposed to "arrived but not a package"
    const char* logLine;   // expected in the log, or nullptr
  };
  const std::vector<Case> cases = {
      {"404", server_.url("/pkg/missing.pkg"), true, nullptr},
      {"not a package", server_.url("/pkg/text.pkg"), false, "Loading the asset package failed: "},
      {"refused connection", testsupport::closedPortUrl() + "/pkg/beetle.pkg", true, nullptr},
      {"file address", "file:///etc/passwd", true, nullptr},
      {"other scheme", "ftp://127.0.0.1/pkg/beetle.pkg", true, nullptr},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    log_.clearLines();
    // Even an address with an unsupported scheme gives a usable handle, so callers need just one
    // way of handling failure.
    auto f = cache_->fetch(c.address, 1);
    ASSERT_TRUE(pump(*f));
    EXPECT_EQ(f->takePackage(), nullptr);
    EXPECT_EQ(!f->error().empty(), c.errorText) << f->error();
    if (c.logLine) {
      EXPECT_TRUE(log_.contains(c.logLine));
    }
    EXPECT_FALSE(cache_->isCached(c.address, 1));
    EXPECT_TRUE(folderFiles().empty());
  }
}

TEST_F(PackageCacheTest, AbandonedClearedAndDamagedEntriesLeaveNoStrayFiles) {
  // Every fetch of a download dropped: the download is cancelled and its temporary file removed.
  auto dropped = cache_->fetch(url(), 1);
  // One step lets the request get under way, so that a running download is dropped and not merely
  // a queued one.
  http_.step();
  dropped.reset();
  // The checks for the cancelled download come after this step, which gives the cache its turn to
  // notice that no handle is left.
  cache_->step();
  EXPECT_EQ(cache_->activeDownloads(), 0u);
  EXPECT_TRUE(folderFiles().empty());

  // Cleared while downloading: the fetch still gets its package, but nothing is stored.
  auto during = cache_->fetch(url(), 1);
  // Clearing succeeds during a download and does not cancel it; it only keeps the result from
  // being stored.
  EXPECT_TRUE(cache_->clear());
  ASSERT_TRUE(pump(*during));
  EXPECT_NE(during->takePackage(), nullptr);
  EXPECT_FALSE(cache_->isCached(url(), 1));
  EXPECT_TRUE(folderFiles().empty());

  // A stored file that no longer opens is dropped and fetched again.
  std::ofstream(folder_ / PackageCache::fileNameFor(url(), 1), std::ios::binary) << "garbage";
  // isCached() answers true for the garbage too, so it does not vouch for the contents. The damage
  // comes to light in the fetch.
  EXPECT_TRUE(cache_->isCached(url(), 1));
  auto repaired = cache_->fetch(url(), 1);
  ASSERT_TRUE(pump(*repaired));
  EXPECT_NE(repaired->takePackage(), nullptr);
  // The size equals the good archive alone, so the damaged file was replaced and not kept beside
  // it.
  EXPECT_EQ(cache_->occupiedBytes(), bytes_.size());
}

// A path below a regular file can never become a folder, so creation fails whatever rights the
// user running the test has.
TEST(PackageCacheSetup, FolderThatCannotBeMadeIsNotReady) {
  engine::Log log;
  log.setEcho(false);
  log.setCapture(true);
  engine::HttpClient http(log);
  std::string file = (fs::temp_directory_path() / "pounceo-cache-file-XXXXXX").string();
  int fd = mkstemp(file.data());
  ASSERT_GE(fd, 0);
  // Only the file's existence matters, so the descriptor is closed straight away.
  close(fd);
  PackageCache cache(file + "/packages", http, log);  // a regular file is in the way
  EXPECT_FALSE(cache.ready());
  // A cache that is not ready still accepts fetches. The handle is done with an error at once,
  // without any stepping.
  auto f = cache.fetch("http://127.0.0.1:1/x.pkg", 1);
  EXPECT_TRUE(f->done());
  EXPECT_NE(f->error(), "");
  EXPECT_EQ(cache.occupiedBytes(), 0u);
  fs::remove(file);
}

}  // namespace
