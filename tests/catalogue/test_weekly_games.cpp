// The weekly games list and its rows against a loopback catalogue server: order, age texts,
// the download status, launching, cell reuse and bad replies.
#include <SDL2/SDL.h>
#include <SDL2/SDL_image.h>
#include <gtest/gtest.h>
#include <zip.h>

#include <array>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "catalogue/CatalogueReader.h"
#include "catalogue/WeeklyGameItem.h"
#include "catalogue/WeeklyGamesLoader.h"
#include "engine/App.h"
#include "engine/Http.h"
#include "engine/Localization.h"
#include "engine/Log.h"
#include "engine/PackageCache.h"
#include "engine/Ui.h"
#include "engine/UiControls.h"
#include "core/GameInfoTransfer.h"
#include "menu/Script.h"
#include "scenes/Scenes.h"
#include "scenes/UiBuild.h"
#include "scenes/WeeklyList.h"
#include "services/Analytics.h"
#include "tests/support/Images.h"
#include "tests/support/MenuStandIn.h"
#include "tests/support/TestApp.h"
#include "tests/support/TestHttpServer.h"

namespace fs = std::filesystem;
using namespace std::chrono;
using testing_support::TestApp;
using testing_support::need;

namespace {

// A solid square picture `side` pixels wide. The tests use different sides (1 from the server, 2
// inside packages, 4 for the slow reply) so that a width tells which picture arrived. The colour
// value reads as opaque green whether its bytes are taken as ARGB or as ABGR.
std::string pngBytes(int side) { return testing_support::solidPng(side, 0xff00ff00u); }

// A package holding one hero template `name`, with or without its LocalGameResources.
std::string packageBytes(const std::string& name, bool withResources = true) {
  // Built by joining text, so `name` goes in unescaped and must hold no quotes or backslashes. The
  // last piece closes the template, the list and the document. Without resources the "components"
  // key is left out altogether rather than written empty.
  const std::string manifest = R"({"format": 1, "templates": [{"name": ")" + name +
                               R"(", "sprite": {"frames": ["a.png"], "fps": 1, "width": 8, "height": 8})" +
                               (withResources ? R"(, "components": [{"type": "LocalGameResources", "images": {"background": "a.png"}}])"
                                              : "") +
                               "}]}";
  // Kept in a named local, like `manifest`: the zip sources below are given freep 0 and refer to
  // these buffers without copying them, and libzip reads them when the archive is closed. A
  // temporary would be gone by then.
  const std::string png = pngBytes(2);
  const std::string path = testing_support::makeTempDir("pounceo-pkg") + "/p.zip";
  int err = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
  zip_file_add(z, "manifest.json", zip_source_buffer(z, manifest.data(), manifest.size(), 0), 0);
  zip_file_add(z, "a.png", zip_source_buffer(z, png.data(), png.size(), 0), 0);
  zip_close(z);
  // Read back only after zip_close, because libzip writes the archive to disk on closing.
  std::ifstream in(path, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), {});
  fs::remove_all(fs::path(path).parent_path());
  return bytes;
}

// Promises far more than it sends, then closes the connection.
void cutShort(httplib::Response& res, std::string start) {
  // The length announced is 100000 bytes. The first call, at offset 0, sends `start` and returns
  // true; the next comes with a larger offset and returns false, which makes httplib drop the
  // connection. `start` must not be empty, or the offset would stay at 0 and the provider would go
  // on being called.
  res.set_content_provider(100000, "application/octet-stream", [start](size_t offset, size_t, httplib::DataSink& sink) {
    if (offset == 0) sink.write(start.data(), start.size());
    return offset == 0;
  });
}

// One catalogue entry to be served. It stays an aggregate, so a test can write {"june",
// "2026-06-01T12:00:00Z"} and get a package link, or add false for an entry without one.
struct Entry {
  std::string name;
  std::string publishDate;  // "" for none
  bool withPackage = true;
};

// A picture record in the catalogue's data/attributes nesting. The file and its thumbnail carry
// the same address, so the request goes to `path` whichever of them the list picks.
nlohmann::json image(const std::string& path) {
  return {{"data", {{"id", 1}, {"attributes", {{"url", path}, {"formats", {{"thumbnail", {{"url", path}}}}}}}}}};
}

// Turns the entries into a catalogue reply, in the order given and with ids counting from 1. The
// order matters: tests pass entries out of date order to see the list sort them.
std::string document(const std::vector<Entry>& entries) {
  nlohmann::json data = nlohmann::json::array();
  int id = 0;
  for (const Entry& e : entries) {
    // The one name serves as title, asset name and stem of the file addresses. For "june" that
    // gives /uploads/june_hero.png, /uploads/june_bg.png and /uploads/june.pkg, which is how tests
    // find an entry's requests and replace its routes.
    nlohmann::json a = {{"Title", e.name}, {"assetName", e.name}, {"gg", image("/uploads/" + e.name + "_hero.png")},
                        {"bg", image("/uploads/" + e.name + "_bg.png")}};
    // An entry without a date gets no publishDate key at all, and the same goes for the package
    // link below.
    if (!e.publishDate.empty()) a["publishDate"] = e.publishDate;
    if (e.withPackage) a["ggPrefabAssetBundle"] = {{"data", {{"id", 9}, {"attributes", {{"url", "/uploads/" + e.name + ".pkg"}}}}}};
    data.push_back({{"id", ++id}, {"attributes", a}});
  }
  return nlohmann::json{{"data", data}}.dump();
}

// Carries the parsed value's count since the epoch over to system_clock, the type the test
// device's clock takes. The text must be readable, since the parse result is dereferenced without
// a check.
system_clock::time_point utc(const char* text) {
  auto v = parseCatalogueDateTime(text);
  return system_clock::time_point(duration_cast<system_clock::duration>(v->time_since_epoch()));
}

// An app, a loopback server and a weekly list built by hand in an empty scene. A test usually sets
// its routes first, then calls buildList, which starts the fetch, then loadList to wait for the
// rows, and reads the cells through the helpers. The server is declared after the app, so it is
// destroyed first. A test that loads the scene again must call buildList again, because `script`,
// `list` and `loader` point into the scene it replaces.
class WeeklyGamesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The ages and due times in the tests below are reckoned from this moment: an entry of
    // 2026-06-01T12:00:00Z is 9 days old.
    t.device().clock = utc("2026-06-10T12:00:00Z");
    t->settings().set("catalogueBaseUrl", server.baseUrl());
    // An empty scene, so that buildList alone decides what is in it. Its name also shows whether a
    // click launched a game: the active scene then becomes "Scene1".
    t->registerScene("Test", [](engine::App&, engine::Scene&) {});
    t->loadSceneNow("Test");
  }

  // Serves the document, each entry's thumbnails and (when given) packages.
  void serve(const std::string& body, int status = 200) {
    // Body and status are captured by value, because the handler runs on a server thread long
    // after serve has returned.
    server.Get("/api/Pounceo", [body, status](const httplib::Request&, httplib::Response& res) {
      res.status = status;
      res.set_content(body, "application/json");
    });
    // Answers for the hero and background pictures of whatever entries were served. Tests that
    // need another reply for one picture add its route after this one and count on the later route
    // being used.
    server.Get(R"(/uploads/.*\.png)", [](const httplib::Request&, httplib::Response& res) {
      res.set_content(pngBytes(1), "image/png");
    });
  }
  void servePackage(const std::string& name, std::string bytes) {
    // The same address that document() writes into the entry's package link, so the two must
    // change together.
    server.Get("/uploads/" + name + ".pkg", [bytes](const httplib::Request&, httplib::Response& res) {
      res.set_content(bytes, "application/octet-stream");
    });
  }
  // Compares the path without its query, so requests for different pages of the catalogue would
  // count together. The paging test compares full targets instead.
  size_t requestsFor(const std::string& path) const {
    size_t n = 0;
    for (const auto& r : server.requests()) n += r.path == path;
    return n;
  }

  // The menu's weekly list in a bare canvas, as the menu builder makes it.
  void buildList() {
    // The names given here make up the paths the tests look things up by, such as
    // Canvas/WeeklyGames/Offline. "List" is made before WeeklyList::build runs, and the list view
    // and loader are found on it afterwards.
    engine::GameObject* canvas = scenes::makeCanvas(*t->activeScene(), "Canvas", 0);
    engine::GameObject* layer = scenes::makeNode(canvas, "WeeklyGames", {0, 0}, {1920, 900});
    scenes::makeNode(layer, "List", {0, 0}, {1800, 860});
    engine::GameObject* holder = t->activeScene()->createObject("ScriptHolder");
    holder->setActive(false);
    script = &testing_support::addStandInScript(*holder);
    const scenes::WeeklyList& weekly = scenes::WeeklyList::build(t.app(), *layer, *script);
    list = need<engine::RecyclingListView>(layer->find("List"), "List");
    loader = need<WeeklyGamesLoader>(layer->find("List"), "List");
    // The screen keeps what the menu's layer holds.
    ASSERT_EQ(&weekly.parts().listView, list);
    // A failed ASSERT leaves buildList only; the calling test carries on, though it is marked as
    // failed. The ASSERT macros also need a function that returns void.
    ASSERT_EQ(&weekly.parts().loader, loader);
    ASSERT_EQ(&weekly.parts().partialNotice, layer->find("Partial"));
  }
  // Waits for exactly `rows` items and for the first cell to exist, since the count can be right
  // before a cell has been made. A surplus row therefore fails too, by running into the time
  // limit.
  bool loadList(int rows) {
    return waitFor([&] { return list->itemCount() == rows && list->cellForIndex(0); });
  }
  // Null while the row has no cell, so wait with loadList before using this or the helpers built
  // on it, which dereference the result.
  engine::GameObject* cell(int row) { return list->cellForIndex(row); }
  WeeklyGameItem* item(int row) { return cell(row)->getComponent<WeeklyGameItem>(); }
  // The problem text as the player sees it: a hidden label gives "", whatever text it still holds.
  std::string problem(int row) {
    engine::GameObject* p = cell(row)->find("Problem");
    return p->activeSelf() ? p->getComponent<engine::UiLabel>()->text() : "";
  }
  // Names the status markers that are showing, joined by "+". Two at once would give
  // "Download+Tick" and so match none of the expected values; "" means that no marker shows.
  std::string status(int row) {
    engine::GameObject* c = cell(row);
    std::string s;
    for (const char* name : {"Download", "Downloading", "Tick", "Retry"})
      if (need(c->find(name), name)->activeSelf()) s += s.empty() ? name : std::string("+") + name;
    return s;
  }
  // Runs frames until the condition holds or the limit is reached. The short real pause before
  // each check gives the server's threads time to answer, which frames run back to back might not.
  bool waitFor(const std::function<bool()>& pred) {
    return t.runUntil([&] {
      std::this_thread::sleep_for(milliseconds(1));
      return pred();
    }, 5000);
  }

  // Prints what helps to explain a failure and stays silent otherwise. Log lines are cut at 200
  // characters because whole catalogue bodies are logged.
  void TearDown() override {
    if (HasFailure())
      for (auto& l : t->log().lines()) printf("LOG %s\n", l.text.substr(0, 200).c_str());
    if (HasFailure())
      for (auto& r : server.requests()) printf("REQ %s\n", r.target.c_str());
    // `list` is null in a test that failed before buildList, and the first row may have no cell
    // yet, so both are checked before the row's state is read.
    if (HasFailure() && list && cell(0)) printf("STATUS %s tasks %zu\n", status(0).c_str(), item(0)->runningTaskCount());
  }

  TestApp t;
  testsupport::TestHttpServer server;
  // These three are null until buildList sets them. They belong to objects in the scene and are
  // not freed here.
  Script* script = nullptr;
  engine::RecyclingListView* list = nullptr;
  WeeklyGamesLoader* loader = nullptr;
};

TEST(WeeklyGamesOrder, NewestFirstThenUndated) {
  // The title repeats the date, or says "undated", so the order of the titles shows the order of
  // the entries after sorting.
  auto entry = [](const char* date) {
    GameEntity::Data d;
    d.attributes.emplace();
    if (date) d.attributes->publishDate = parseCatalogueDateTime(date);
    d.attributes->Title = date ? date : "undated";
    return d;
  };
  std::vector<GameEntity::Data> entries;
  // Undated entries stand between dated ones, and the older date comes before the newer, so
  // neither the given order nor its reverse would pass. The casts let the compiler settle on const
  // char* for the list, which a bare nullptr beside string literals prevents.
  for (const char* date : {static_cast<const char*>(nullptr), "2026-05-01", static_cast<const char*>(nullptr), "2026-06-01"})
    entries.push_back(entry(date));
  sortNewestFirst(entries);
  std::vector<std::string> order;
  for (const auto& e : entries) order.push_back(*e.attributes->Title);
  EXPECT_EQ(order, (std::vector<std::string>{"2026-06-01", "2026-05-01", "undated", "undated"}));
}

TEST(WeeklyGamesAge, TextByElapsedTime) {
  TestApp t;
  const GameEntity::ClockValue released = *parseCatalogueDateTime("2026-01-01T00:00:00");
  // The unit changes at 1 hour, 48 hours, 30 days and 365 days, and the number is rounded down: 90
  // minutes is 1 hour, and 47 h 59 min is still 47 hours. Months count as 30 days, so 364 days is
  // 364 / 30 = 12 months, one day before "1 year ago". Hours and days convert to minutes exactly,
  // which is why a failure can print the age in minutes.
  const struct {
    minutes age;
    const char* text;
  } cases[] = {
      {minutes(59), "just now"},
      {minutes(90), "1 hour ago"},
      {hours(47) + minutes(59), "47 hours ago"},
      {hours(48), "2 days ago"},
      {days(30), "1 month ago"},
      {days(60), "2 months ago"},
      {days(364), "12 months ago"},
      {days(365), "1 year ago"},
      {days(730), "2 years ago"},
  };
  for (const auto& c : cases)
    EXPECT_EQ(releaseAgeText(t->i18n(), released + c.age, released), c.text) << c.age.count() << " min";
  // Russian uses the short unit forms, which read right with any number.
  t->i18n().setLanguage("Russian");
  // The same unit boundaries as in English; only the wording changes with the language.
  const struct {
    minutes age;
    const char* text;
  } russian[] = {{minutes(90), "1 ч. назад"},   {hours(5), "5 ч. назад"},       {days(3), "3 дн. назад"},
                 {days(30), "1 мес. назад"},    {days(365), "1 г. назад"},      {days(730), "2 г. назад"}};
  for (const auto& c : russian)
    EXPECT_EQ(releaseAgeText(t->i18n(), released + c.age, released), c.text) << c.age.count() << " min";
}

TEST(WeeklyGamesPicture, SmallestRenditionAtLeastTheBoxElseTheFile) {
  // Renditions as a CMS makes them for a 1000x563 background: thumbnail 245x138, small 500,
  // medium 750, large 1000 wide. Each file record is read from catalogue text, as the list reads it.
  engine::Log log;
  log.setEcho(false);
  std::vector<GameEntity::Root> roots;  // keeps every record read alive, in place
  // The table below holds pointers into these records, and a push_back that had to grow the vector
  // would move them. Room for 32 covers the fourteen records made here; a table with more than 32
  // needs a larger number.
  roots.reserve(32);
  // Makes a catalogue with one entry whose background has the given renditions, reads it with
  // readCatalogue and returns the file record found inside. It returns null when a step of the
  // reading fails, which the loop below reports for the case concerned.
  auto file = [&](std::initializer_list<std::tuple<const char*, int, int>> renditions, bool withUrl = true) -> const GameEntity::Attributes* {
    nlohmann::json a = {{"name", "bg.png"}};
    if (withUrl) a["url"] = "/file.png";
    // An empty list of renditions becomes "formats": null, the form tested by the `file({})` case,
    // and not an empty object.
    nlohmann::json formats = renditions.size() == 0 ? nlohmann::json(nullptr) : nlohmann::json::object();
    for (auto [name, w, h] : renditions) formats[name] = {{"url", std::string("/") + name + ".png"}, {"width", w}, {"height", h}};
    a["formats"] = formats;
    const nlohmann::json entry = {{"id", 1}, {"attributes", {{"bg", {{"data", {{"id", 2}, {"attributes", a}}}}}}}};
    auto root = readCatalogue(nlohmann::json{{"data", {entry}}}.dump(), log);
    if (!root || !root->data || root->data->empty() || !root->data->front().attributes) return nullptr;
    // Moved into `roots` before the address is taken. A pointer into the local `root` would dangle
    // once the lambda returns.
    roots.push_back(std::move(*root));
    const auto& bg = roots.back().data->front().attributes->bg;
    return bg && bg->data && bg->data->attributes ? &*bg->data->attributes : nullptr;
  };
  // Without keepAspect a rendition must reach the box on both sides, and the smallest such one
  // wins: for 440x248 the thumbnail's 245x138 is too small and 500x281 is enough, while a width of
  // 501 already calls for medium. With keepAspect one side is enough: a 156x245 picture fitted
  // into 210x210 is limited by its height and drawn about 134x210, so it is shrunk and loses
  // nothing. Stretched over the same box its 156 pixels of width fall short, and small is taken.
  const struct {
    const GameEntity::Attributes* file;
    float w, h;
    bool keepAspect;
    const char* want;
  } cases[] = {
      {file({{"thumbnail", 245, 138}, {"small", 500, 281}, {"medium", 750, 422}, {"large", 1000, 563}}), 440, 248, false, "/small.png"},
      {file({{"thumbnail", 245, 138}, {"small", 500, 281}, {"medium", 750, 422}, {"large", 1000, 563}}), 501, 100, false, "/medium.png"},
      {file({{"thumbnail", 245, 138}, {"small", 500, 281}, {"medium", 750, 422}, {"large", 1000, 563}}), 751, 100, false, "/large.png"},
      {file({{"thumbnail", 245, 138}, {"small", 500, 281}, {"medium", 750, 422}, {"large", 1000, 563}}), 1000, 563, false, "/large.png"},
      {file({{"thumbnail", 245, 138}, {"small", 500, 281}, {"medium", 750, 422}, {"large", 1000, 563}}), 1001, 563, false, "/file.png"},
      {file({{"thumbnail", 245, 138}, {"small", 500, 281}}), 200, 100, false, "/thumbnail.png"},
      {file({{"thumbnail", 245, 138}, {"small", 500, 281}}), 245, 138, false, "/thumbnail.png"},  // exactly the box
      {file({{"thumbnail", 245, 138}, {"small", 500, 281}}), 246, 138, false, "/small.png"},      // one pixel more
      {file({{"thumbnail", 245, 138}, {"small", 500, 281}}), 1200, 600, false, "/file.png"},      // all too small
      {file({}), 440, 248, false, "/file.png"},                                                     // formats null (SVG, small images)
      {file({{"thumbnail", 0, 0}, {"small", 500, 281}}), 100, 100, false, "/small.png"},            // no size: never chosen
      // Fitted inside the box: one side reaching the box's is enough.
      {file({{"thumbnail", 156, 245}, {"small", 281, 500}}), 210, 210, true, "/thumbnail.png"},
      {file({{"thumbnail", 156, 245}, {"small", 281, 500}}), 210, 210, false, "/small.png"},
      {file({{"thumbnail", 245, 138}, {"small", 500, 281}}, false), 1200, 600, false, "/small.png"},  // no file: the best it offers
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.w << "x" << c.h);
    // Stops here on an unread record: imageAddressFor accepts null and would only give a puzzling
    // mismatch.
    ASSERT_NE(c.file, nullptr) << "the record did not read";
    EXPECT_EQ(imageAddressFor(c.file, c.w, c.h, c.keepAspect), std::string(c.want));
  }
  // No file record gives no address at all, which differs from an empty one.
  EXPECT_EQ(imageAddressFor(nullptr, 10, 10, false), std::nullopt);
}

TEST_F(WeeklyGamesTest, ListsNewestFirstAndFutureReleasesTakeNoRow) {
  // Against the clock at 2026-06-10 12:00 UTC, "june" is 9 days old, "may" is 40 days old and so
  // "1 month ago", and "future" is one minute away. The entries are served out of order on
  // purpose.
  serve(document({{"undated", ""}, {"may", "2026-05-01T12:00:00Z"}, {"future", "2026-06-10T12:01:00Z"},
                  {"june", "2026-06-01T12:00:00Z"}}));
  buildList();
  t.frames(1);
  engine::GameObject* loading = t->findPath("Canvas/WeeklyGames/Loading");
  EXPECT_TRUE(loading->activeSelf());  // until the first page arrives
  ASSERT_TRUE(loadList(3));            // released a minute from now: no row, no empty slot
  EXPECT_FALSE(loading->activeSelf());
  // The list keeps a margin of 10 above its first row. A gap left for the hidden release would
  // push the row further down.
  EXPECT_EQ(engine::screenRect(*cell(0)).y, engine::screenRect(list->gameObject()).y + 10);  // the top row is the first
  EXPECT_TRUE(t.logContains("\"assetName\":\"undated\""));  // the body is logged whole
  EXPECT_EQ(need<engine::UiLabel>(cell(0)->find("Age"), "Age")->text(), "9 days ago");
  EXPECT_EQ(need<engine::UiLabel>(cell(1)->find("Age"), "Age")->text(), "1 month ago");
  EXPECT_FALSE(need(cell(2)->find("Age"), "Age")->activeSelf());
  const char* titles[] = {"june", "may", "undated"};
  for (int row : {0, 1, 2})
    EXPECT_EQ(need<engine::UiLabel>(cell(row)->find("TitleBox/Title"), "TitleBox/Title")->text(), titles[row]);
  // Every shown row loads both thumbnails, the undated one too (it only has no age).
  for (int row : {0, 1, 2}) {
    // Pictures come in their own requests after the rows, so their arrival is waited for
    // separately.
    ASSERT_TRUE(waitFor([&] {
      return need(cell(row)->find("Thumbnail/Hero"), "Thumbnail/Hero")->activeSelf() && need(cell(row)->find("Thumbnail/Background"), "Thumbnail/Background")->activeSelf();
    })) << row;
    EXPECT_FALSE(need(cell(row)->find("Thumbnail/Loading"), "Thumbnail/Loading")->activeSelf()) << row;
    EXPECT_TRUE(need<engine::UiImage>(cell(row)->find("Thumbnail/Background"), "Thumbnail/Background")->sprite) << row;
    EXPECT_EQ(status(row), "Download") << row;
  }
  // The hero is tilted by a random whole number of degrees. The range asked for is -30 to 30 with
  // the upper end left out, hence the limit of 29.
  const float tilt = need(cell(0)->find("Thumbnail/Hero"), "Thumbnail/Hero")->transform().localRotation;
  EXPECT_TRUE(tilt >= -30 && tilt <= 29 && tilt == std::floor(tilt)) << tilt;
  EXPECT_EQ(t.device().rangesAsked.back(), std::make_pair(-30, 30));
  // A hidden release costs no picture download either.
  EXPECT_EQ(requestsFor("/uploads/future_hero.png"), 0u);

  // The background shows in its own colours: a green picture is drawn green, not tinted.
  const std::string shot = t.dataDir() + "/list.png";
  ASSERT_TRUE(t->screenshot(shot));
  SDL_Surface* png = IMG_Load(shot.c_str());
  ASSERT_TRUE(png);
  // In RGBA32 the bytes lie in memory as red, green, blue, alpha on any platform, so px[0] to
  // px[2] can be compared directly whatever format the PNG was loaded in.
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(png, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(png);
  const engine::Rect bg = engine::screenRect(*cell(0)->find("Thumbnail/Background"));
  const int x = static_cast<int>(bg.x + 40), y = static_cast<int>(bg.y + bg.h / 2);
  // Checked before the raw pixel access below, which has no bounds of its own. Rows there are
  // stepped by `pitch`, since SDL may pad a row beyond width * 4 bytes.
  ASSERT_TRUE(x >= 0 && y >= 0 && x < rgba->w && y < rgba->h) << x << "," << y;
  const auto* px = static_cast<const uint8_t*>(rgba->pixels) + y * rgba->pitch + x * 4;
  EXPECT_EQ((std::array<int, 3>{px[0], px[1], px[2]}), (std::array<int, 3>{0, 255, 0}));
  SDL_FreeSurface(rgba);

  // A minute on, the future release has come due and takes the top row.
  t.device().clock += minutes(2);
  // The scene was not reloaded and no button was pressed: the list itself has to notice that the
  // release is due.
  ASSERT_TRUE(loadList(4));
  EXPECT_EQ(need<engine::UiLabel>(cell(0)->find("TitleBox/Title"), "TitleBox/Title")->text(), "future");
}

TEST_F(WeeklyGamesTest, AGameReleasedThisVerySecondIsOut) {
  // One entry on each side of the limit: a release time equal to the clock counts as out, one
  // second later does not.
  serve(document({{"soon", "2026-06-10T12:00:01Z"}, {"now", "2026-06-10T12:00:00Z"}}));
  buildList();
  ASSERT_TRUE(loadList(1));
  EXPECT_EQ(need<engine::UiLabel>(cell(0)->find("TitleBox/Title"), "TitleBox/Title")->text(), "now");
  EXPECT_EQ(need<engine::UiLabel>(cell(0)->find("Age"), "Age")->text(), "just now");
  EXPECT_FALSE(t.object("Canvas/WeeklyGames/Empty")->activeSelf()) << "one game is out";
}

TEST_F(WeeklyGamesTest, UtcTimesAreDueAtTheSameInstantInEveryZone) {
  // Now is 12:00 UTC. A game due at 14:00 UTC stays hidden and one released at 10:30 UTC is an
  // hour old, whatever the device's offset.
  serve(document({{"Future Fish", "2026-06-10T14:00:00.000Z"}, {"Old Owl", "2026-06-10T10:30:00Z"},
                  {"Offset Otter", "2026-06-10T13:30:00+03:00"}}));
  // With +3 h the local time is 15:00, and a due time wrongly compared with it would let the 14:00
  // game out. With -5 h it is 07:00, and both released games would vanish. "Offset Otter" at
  // 13:30+03:00 is 10:30 UTC, the same instant as "Old Owl", so these two keep the order in which
  // the server sent them.
  for (int offset : {3 * 3600, -5 * 3600, 0}) {
    t.device().utcOffset = offset;
    // A new scene and list for each offset, so that nothing worked out under the previous one is
    // carried over.
    t->loadSceneNow("Test");
    buildList();
    ASSERT_TRUE(loadList(2)) << offset;
    EXPECT_EQ(need<engine::UiLabel>(cell(0)->find("TitleBox/Title"), "TitleBox/Title")->text(), "Old Owl") << offset;
    EXPECT_EQ(need<engine::UiLabel>(cell(0)->find("Age"), "Age")->text(), "1 hour ago") << offset;
    EXPECT_EQ(need<engine::UiLabel>(cell(1)->find("TitleBox/Title"), "TitleBox/Title")->text(), "Offset Otter") << offset;
    EXPECT_EQ(need<engine::UiLabel>(cell(1)->find("Age"), "Age")->text(), "1 hour ago") << offset;
  }
}

TEST_F(WeeklyGamesTest, UnreadableRepliesShowOfflineAndAreAskedForAgain) {
  // Each reply fails once, then the server answers a real catalogue.
  const struct {
    int status;
    const char* body;
    const char* logged;
  } cases[] = {
      {200, "", "holds no document"},
      {200, " null ", "holds no document"},
      {200, "{}", "has no \"data\" list"},
      {200, R"({"data": [)", "Catalogue document rejected"},
      {500, "oops", "ERROR: "},
  };
  for (const auto& c : cases) {
    t->log().clearLines();
    // Atomic because the server's thread counts while the test's thread reads.
    std::atomic<int> asked{0};
    const std::string good = document({{"june", "2026-06-01T12:00:00Z"}});
    // The first request gets the bad reply and later ones the good catalogue. The route is set
    // before the list is built, since the list sends its request as soon as it is shown.
    server.Get("/api/Pounceo", [&c, &asked, good](const httplib::Request&, httplib::Response& res) {
      if (asked++ == 0) {
        res.status = c.status;
        res.set_content(c.body, "application/json");
      } else {
        res.set_content(good, "application/json");
      }
    });
    t->loadSceneNow("Test");
    buildList();
    engine::GameObject* offline = t->findPath("Canvas/WeeklyGames/Offline");
    engine::GameObject* empty = t->findPath("Canvas/WeeklyGames/Empty");
    ASSERT_TRUE(waitFor([&] { return offline->activeSelf(); })) << c.body;
    EXPECT_TRUE(t.logContains(c.logged)) << c.body;
    EXPECT_FALSE(empty->activeSelf()) << c.body;  // "no new games" is only for a catalogue without any
    // A bad reply must not leave rows behind, not even for the moment until the retry.
    EXPECT_EQ(list->itemCount(), 0) << c.body;
    // Asked again by itself a second later.
    ASSERT_TRUE(loadList(1)) << c.body;
    // One failed request and one repeat: once the catalogue has been read, the list must stop
    // asking.
    EXPECT_EQ(asked.load(), 2) << c.body;
    EXPECT_FALSE(offline->activeSelf()) << c.body;
  }
}

TEST_F(WeeklyGamesTest, PagesInTurnAndAFailedPageIsAskedForAgainWhileTheRowsStay) {
  // Three pages of two entries in the server's own order; the newest entries are on the last page.
  const std::vector<std::vector<Entry>> pages = {
      {{"p1a", "2026-01-01T00:00:00Z"}, {"p1b", "2026-01-03T00:00:00Z"}},
      {{"p2a", "2026-02-01T00:00:00Z"}, {"p2b", "2026-02-03T00:00:00.000Z"}},
      {{"p3a", "2026-03-01T00:00:00Z"}, {"p3b", "2026-03-03T00:00:00Z"}},
  };
  // A clean run first, then the ways a later page can fail: an error status three times over, a
  // connection that closes early, and a body that is not valid JSON.
  const struct {
    int failing;        // page answered with an error while `failures` lasts (0: none)
    const char* reply;  // what it answers: "500", "cut" (the connection closes) or a body
    int failures;
  } cases[] = {
      {0, "", 0},
      {2, "500", 3},
      {3, "cut", 1},
      {3, R"({"data": [)", 1},
  };
  for (const auto& c : cases) {
    std::atomic<int> failures{c.failures};
    server.Get("/api/Pounceo", [&](const httplib::Request& req, httplib::Response& res) {
      // The first request carries no page number, so a missing parameter stands for page 1.
      const int page = req.has_param("pagination[page]") ? std::stoi(req.get_param_value("pagination[page]")) : 1;
      // `failures` counts down with each bad reply, and at 0 the same page is answered properly.
      // It is atomic because the handler runs on a server thread.
      if (page == c.failing && failures > 0) {
        --failures;
        const std::string reply = c.reply;
        if (reply == "500") res.status = 500;
        else if (reply == "cut") cutShort(res, "{\"data\": [");
        else res.set_content(reply, "application/json");
        return;
      }
      auto doc = nlohmann::json::parse(document(pages[static_cast<size_t>(page - 1)]));
      // The page count here is what tells the list to go on after page 1, and the page size of 2
      // is what its later requests must repeat.
      doc["meta"] = {{"pagination", {{"page", page}, {"pageSize", 2}, {"pageCount", 3}, {"total", 6}}}};
      res.set_content(doc.dump(), "application/json; charset=utf-8");
    });
    t->loadSceneNow("Test");
    // Drops the requests of the previous case, so that the targets compared at the end belong to
    // this one.
    server.clearRequests();
    buildList();
    engine::GameObject* partial = t->findPath("Canvas/WeeklyGames/Partial");
    if (c.failing) {
      // The pages before the failing one show, with the notice over the foot of the list.
      ASSERT_TRUE(waitFor([&] { return partial->activeSelf(); })) << c.failing;
      // Two rows for each page already in: 2 when page 2 fails, 4 when page 3 does.
      EXPECT_EQ(list->itemCount(), 2 * (c.failing - 1)) << c.failing;
      EXPECT_FALSE(need(t->findPath("Canvas/WeeklyGames/Offline"), "Canvas/WeeklyGames/Offline")->activeSelf());
      EXPECT_TRUE(t.logContains("Catalogue page " + std::to_string(c.failing) + " of 3 failed")) << c.failing;
    }
    ASSERT_TRUE(waitFor([&] { return loader->complete(); })) << c.failing;
    EXPECT_FALSE(partial->activeSelf());
    std::vector<std::string> order;
    // Read from the loader and not from the cells, so it does not matter how many rows have a cell
    // at the moment.
    for (int row = 0; row < loader->GetItemCount(); ++row) order.push_back(*loader->entryAt(row)->attributes->Title);
    EXPECT_EQ(order, (std::vector<std::string>{"p3b", "p3a", "p2b", "p2a", "p1b", "p1a"})) << c.failing;

    // The first request is the plain document; later pages ask for their number at the same size,
    // a failed one again after 1, 2, 4 s.
    std::vector<std::string> targets;
    for (const auto& r : server.requests())
      if (r.path == "/api/Pounceo") targets.push_back(r.target);
    std::vector<std::string> want = {"/api/Pounceo?populate=*"};
    // The failing page appears once for each failure and once more for the reply that works. With
    // page 2 failing three times that makes 1 + 4 + 1 = 6 requests: the plain one, four for page 2
    // and one for page 3.
    for (int page = 2; page <= 3; ++page)
      for (int i = 0; i <= (page == c.failing ? c.failures : 0); ++i)
        want.push_back("/api/Pounceo?populate=*&pagination[page]=" + std::to_string(page) + "&pagination[pageSize]=2");
    EXPECT_EQ(targets, want) << c.failing;
  }
}

TEST_F(WeeklyGamesTest, OpeningTheListAgainAfterAFailureFetchesAgain) {
  serve(document({{"june", "2026-06-01T12:00:00Z"}}));
  // Nothing listens on this port, so the fetch fails at the connection, before a reply could be
  // read. The routes set above come into use once the address is changed back.
  t->settings().set("catalogueBaseUrl", testsupport::closedPortUrl());
  buildList();
  engine::GameObject* layer = t->findPath("Canvas/WeeklyGames");
  ASSERT_TRUE(waitFor([&] { return need(layer->find("Offline"), "Offline")->activeSelf(); }));
  layer->setActive(false);  // another tab
  // Frames run while the layer is hidden, so a fetch that outlived it would still show in the
  // count below.
  t.frames(2);
  t->settings().set("catalogueBaseUrl", server.baseUrl());
  EXPECT_EQ(t->http().activeCount(), 0u) << "hiding the list ended its fetch";
  layer->setActive(true);  // back: asked at once, not after the retry wait
  EXPECT_TRUE(need(layer->find("Loading"), "Loading")->activeSelf());
  // The request goes out as the list shows, before any frame: a reply can only end it in a
  // frame's step, so this holds however fast the server answers. (Checked frames later, a reply
  // already in but still being read in the background looked like no request at all.)
  EXPECT_GT(t->http().activeCount(), 0u) << "the page was not asked for again at once";
  ASSERT_TRUE(waitFor([&] { return list->itemCount() == 1; }));
  EXPECT_FALSE(need(layer->find("Offline"), "Offline")->activeSelf());
}

TEST_F(WeeklyGamesTest, SaysNoConnectionWithARetryThatFetchesAgain) {
  serve(document({{"june", "2026-06-01T12:00:00Z"}}));
  // Makes the first fetch fail. The address is read again for a later fetch, so the test can bring
  // the server back just by changing the setting.
  t->settings().set("catalogueBaseUrl", testsupport::closedPortUrl());
  buildList();
  engine::GameObject* layer = t->findPath("Canvas/WeeklyGames");
  engine::GameObject* offline = layer->find("Offline");
  engine::GameObject* empty = layer->find("Empty");
  ASSERT_TRUE(waitFor([&] { return offline->activeSelf(); }));
  t.frames(1);
  EXPECT_EQ(need<engine::UiLabel>(offline->find("Text"), "Text")->text(), "No connection");
  EXPECT_FALSE(empty->activeSelf());
  EXPECT_EQ(list->itemCount(), 0);

  // The server is back: the retry fetches again and the list fills.
  t->settings().set("catalogueBaseUrl", server.baseUrl());
  need<engine::UiButton>(offline->find("Retry"), "Retry")->click();
  // Checked before another frame runs. The automatic retry would hide the notice as well, but not
  // within the click itself.
  EXPECT_FALSE(offline->activeSelf());
  ASSERT_TRUE(loadList(1));
  EXPECT_FALSE(offline->activeSelf());
  EXPECT_FALSE(empty->activeSelf());
}

// Stands outside the fixture because each language needs its own new app and server. It therefore
// repeats the steps of SetUp and buildList that it needs.
TEST(WeeklyGamesNotices, NoNewGamesWhenNothingIsReleasedInBothLanguages) {
  for (const char* language : {"English", "Russian"}) {
    TestApp t;
    testsupport::TestHttpServer server;
    // The device clock is not set in this test, so the release lies far enough ahead to be in the
    // future for any plausible time.
    const std::string body = document({{"future", "2099-01-01T00:00:00Z"}});
    server.Get("/api/Pounceo", [body](const httplib::Request&, httplib::Response& res) {
      res.set_content(body, "application/json");
    });
    t->settings().set("catalogueBaseUrl", server.baseUrl());
    // Set before the list is built, so that the notices are made in this language from the start.
    t->i18n().setLanguage(language);
    t->registerScene("Test", [](engine::App&, engine::Scene&) {});
    t->loadSceneNow("Test");
    engine::GameObject* canvas = scenes::makeCanvas(*t->activeScene(), "Canvas", 0);
    engine::GameObject* layer = scenes::makeNode(canvas, "WeeklyGames", {0, 0}, {1920, 900});
    engine::GameObject* holder = t->activeScene()->createObject("ScriptHolder");
    holder->setActive(false);
    scenes::WeeklyList::build(t.app(), *layer, testing_support::addStandInScript(*holder));
    engine::GameObject* empty = layer->find("Empty");
    ASSERT_TRUE(t.runUntil([&] {
      std::this_thread::sleep_for(milliseconds(1));
      return empty->activeSelf();
    }, 5000)) << language;
    t.frames(1);
    EXPECT_EQ(need<engine::UiLabel>(empty, "Empty")->text(),
              std::string(language) == "English" ? "No new games yet" : "Пока нет новых игр");
    EXPECT_FALSE(need(layer->find("Offline"), "Offline")->activeSelf());
    // Its release comes: the row shows and the notice goes.
    t.device().clock = utc("2099-01-01T00:00:01Z");
    // No pause between frames here: the catalogue is already in, and the row depends on the clock
    // alone, not on another reply.
    ASSERT_TRUE(t.runUntil([&] { return !empty->activeSelf(); }, 120)) << language;
    EXPECT_EQ(need<engine::RecyclingListView>(layer->find("List"), "List")->itemCount(), 1);
  }
}

TEST_F(WeeklyGamesTest, UncachedEntryDownloadsOnFirstClickAndLaunchesOnSecond) {
  serve(document({{"beetle", "2026-06-01T12:00:00Z"}}));
  servePackage("beetle", packageBytes("beetle"));
  GameInfoTransfer& info = scenes::ensureGameInfo(t.app(), *t->activeScene());
  // Values unlike anything in the entry, so that the checks at the end can tell that launching
  // leaves the name and the duration alone.
  info.gameName = "cheese";
  info.duration = GameDuration::Infinite;
  buildList();
  ASSERT_TRUE(loadList(1));
  EXPECT_EQ(status(0), "Download");

  // The first click starts the download, and the status changes within the call, before a frame
  // has run.
  item(0)->ClickOnCurrentGame();
  EXPECT_EQ(status(0), "Downloading");
  ASSERT_TRUE(waitFor([&] { return status(0) == "Tick"; }));
  EXPECT_TRUE(t->packages().isCached(server.url("/uploads/beetle.pkg"), 1));
  EXPECT_EQ(t->activeSceneName(), "Test");  // a finished download does not launch

  item(0)->ClickOnCurrentGame();
  // The new scene becomes active in the next frame, not within the click.
  t.frames(1);
  EXPECT_EQ(t->activeSceneName(), "Scene1");
  // Exactly one event after two clicks: the click that downloaded did not count as a start.
  EXPECT_EQ(t.events().count("#Start_Week_Game"), 1u);
  ASSERT_TRUE(info.animatedHero);
  EXPECT_EQ(info.animatedHero->name(), "beetle");
  ASSERT_TRUE(info.background);
  // A width of 2 shows that the background came from the package; the pictures served for the list
  // are 1 pixel wide.
  EXPECT_EQ(info.background->width(), 2);
  EXPECT_EQ(info.gameName, "cheese");
  EXPECT_EQ(info.duration, GameDuration::Infinite);
}

TEST_F(WeeklyGamesTest, CachedEntryShowsTickAndLaunchesAfterSilentLoad) {
  serve(document({{"beetle", "2026-06-01T12:00:00Z"}}));
  servePackage("beetle", packageBytes("beetle"));
  // Fills the cache before the list exists, with the same address that the entry links to, so that
  // the row finds the package there when it is built.
  auto fetch = t->packages().fetch(server.url("/uploads/beetle.pkg"), 1);
  ASSERT_TRUE(waitFor([&] { return fetch->done(); }));
  fetch.reset();
  scenes::ensureGameInfo(t.app(), *t->activeScene());
  buildList();
  ASSERT_TRUE(loadList(1));
  EXPECT_EQ(status(0), "Tick");
  t.frames(5);  // the silent load from the cache
  item(0)->ClickOnCurrentGame();
  t.frames(1);
  EXPECT_EQ(t->activeSceneName(), "Scene1");
  // The single request is the one made by the test itself above. Both the row and the launch used
  // the cached package.
  EXPECT_EQ(requestsFor("/uploads/beetle.pkg"), 1u);
}

TEST_F(WeeklyGamesTest, BrokenPackageOffersARetryWithItsReason) {
  serve(document({{"beetle", "2026-06-01T12:00:00Z"}, {"nolink", "2026-05-01T12:00:00Z", false}}));
  // The transfer succeeds and the failure comes on opening the package, which is why the reason is
  // "Damaged download" and not a connection or server error.
  servePackage("beetle", "this is no zip archive");
  buildList();
  ASSERT_TRUE(loadList(2));
  EXPECT_EQ(status(1), "");  // no package link at all: nothing to download
  EXPECT_EQ(problem(1), "Cannot be played");
  // Without a link the click starts nothing and leaves its reason in the log.
  item(1)->ClickOnCurrentGame();
  EXPECT_TRUE(t.logContains("cannot be downloaded: it has no asset package link"));

  item(0)->ClickOnCurrentGame();
  ASSERT_TRUE(waitFor([&] { return t.logContains("Loading the asset package failed"); }));
  EXPECT_EQ(status(0), "Retry");
  EXPECT_EQ(problem(0), "Damaged download");
  // The problem text takes the place of the age. The age comes back, and the problem goes, once a
  // new download starts.
  EXPECT_FALSE(need(cell(0)->find("Age"), "Age")->activeSelf());
  need<engine::UiButton>(cell(0)->find("Retry"), "Retry")->click();  // not cached: a new download
  EXPECT_EQ(status(0), "Downloading");
  EXPECT_EQ(problem(0), "");
  EXPECT_TRUE(need(cell(0)->find("Age"), "Age")->activeSelf());
  // A second request shows that the damaged package was not kept; had it been, the retry would
  // have read the same bad bytes again.
  ASSERT_TRUE(waitFor([&] { return requestsFor("/uploads/beetle.pkg") == 2; }));
}

TEST_F(WeeklyGamesTest, FailedDownloadsPicturesAndTemplatesEachShow) {
  // The dates fall by a day each, so the rows are lost, gone, empty and bare, numbered 0 to 3 in
  // the table below.
  serve(document({{"lost", "2026-06-05T12:00:00Z"}, {"gone", "2026-06-04T12:00:00Z"},
                  {"empty", "2026-06-03T12:00:00Z"}, {"bare", "2026-06-02T12:00:00Z"}}));
  // The connection drops mid-package; a 404; a package whose template is another one's; a
  // template without its round's background.
  server.Get("/uploads/lost.pkg", [](const httplib::Request&, httplib::Response& res) { cutShort(res, "PK\x03\x04"); });
  server.Get("/uploads/gone.pkg", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
  // The download and the archive are in order, but the entry's asset name "empty" matches no
  // template in the package.
  servePackage("empty", packageBytes("another"));
  servePackage("bare", packageBytes("bare", false));
  server.Get("/uploads/gone_hero.png", [](const httplib::Request&, httplib::Response& res) { res.status = 404; });
  buildList();
  ASSERT_TRUE(loadList(4));
  for (int row = 0; row < 4; ++row) item(row)->ClickOnCurrentGame();
  // Lost connections and server errors may pass, so those rows offer a retry. A package with the
  // wrong template or without its background would be the same the next time, so those rows show
  // the problem and no marker.
  const struct {
    int row;
    const char* status;
    const char* problem;
  } want[] = {{0, "Retry", "No connection"}, {1, "Retry", "Server error"}, {2, "", "Cannot be played"}, {3, "", "Cannot be played"}};
  for (const auto& w : want) {
    ASSERT_TRUE(waitFor([&] { return problem(w.row) == w.problem; })) << w.row << " " << problem(w.row);
    EXPECT_EQ(status(w.row), w.status) << w.row;
  }
  // A click on a game that cannot be played says so again and starts nothing.
  item(2)->ClickOnCurrentGame();
  t.frames(1);
  EXPECT_EQ(t->activeSceneName(), "Test");
  EXPECT_EQ(requestsFor("/uploads/empty.pkg"), 1u);

  // The hero picture that is not there: a placeholder, no spinner turning for ever.
  ASSERT_TRUE(waitFor([&] { return need(cell(1)->find("Thumbnail/Placeholder"), "Thumbnail/Placeholder")->activeSelf(); }));
  EXPECT_FALSE(need(cell(1)->find("Thumbnail/Loading"), "Thumbnail/Loading")->activeSelf());
  // The placeholder is decided for each row by itself: the entry beside it, whose picture is
  // served, does not get one.
  EXPECT_FALSE(need(cell(0)->find("Thumbnail/Placeholder"), "Thumbnail/Placeholder")->activeSelf());
}

TEST_F(WeeklyGamesTest, ReusedCellDropsResultsOfEarlierEntry) {
  serve(document({{"slow", "2026-06-01T12:00:00Z"}, {"fast", "2026-05-01T12:00:00Z"}}));
  // Shared by the handlers, which hold their own reference on the server's threads, and by the
  // test, which opens the gate by setting it.
  auto release = std::make_shared<std::atomic<bool>>(false);
  // Makes a handler that holds its reply back until `release` is set. It also gives up when the
  // server is stopping; otherwise a test that failed before the release would hang while the
  // server shuts down.
  auto slow = [release, this](std::string body, const char* type) {
    return [release, body, type, this](const httplib::Request&, httplib::Response& res) {
      while (!*release && !server.stopping()) std::this_thread::sleep_for(milliseconds(2));
      res.set_content(body, type);
    };
  };
  // Set after serve(), to replace the general picture route for this one address. At 4 pixels wide
  // this picture can be told from the other entry's, which is 1 pixel wide.
  server.Get("/uploads/slow_hero.png", slow(pngBytes(4), "image/png"));
  server.Get("/uploads/slow.pkg", slow(packageBytes("slow"), "application/octet-stream"));
  buildList();
  ASSERT_TRUE(loadList(2));
  // Kept so that the checks at the end look at the very component that started the slow download.
  WeeklyGameItem* row = item(0);
  row->ClickOnCurrentGame();  // the slow package is on its way
  EXPECT_EQ(status(0), "Downloading");

  // The same cell now shows the other entry; then the earlier entry's replies arrive.
  loader->SetCell(*cell(0), 1);
  ASSERT_TRUE(waitFor([&] { return need(cell(0)->find("Thumbnail/Hero"), "Thumbnail/Hero")->activeSelf(); }));
  *release = true;
  // The slow download runs to its end although its row is gone, and the package is kept in the
  // cache. This is also the sign that its reply has arrived.
  ASSERT_TRUE(waitFor([&] { return t->packages().isCached(server.url("/uploads/slow.pkg"), 1); }));
  // Gives the late picture and package time to reach the cell, if they were wrongly applied to it.
  t.frames(5);
  // A width of 1 is the picture of "fast"; the late one would have made it 4.
  EXPECT_EQ(need<engine::UiImage>(cell(0)->find("Thumbnail/Hero"), "Thumbnail/Hero")->sprite->width(), 1);
  EXPECT_EQ(status(0), "Download");
  EXPECT_EQ(row->gameDataFromJson->attributes->assetName, "fast");
  // The package of "slow" was loaded for the earlier entry, and its template must not stay with
  // the row, or a click on "fast" could launch the wrong game.
  EXPECT_FALSE(row->heroTemplate);
}

TEST_F(WeeklyGamesTest, CacheCaptionInLanguageNumberFormat) {
  // No routes are set, because the caption depends on the package cache and not on the catalogue.
  buildList();
  auto* caption = need<engine::UiLabel>(script->gameObject().find("ClearCacheText"), "ClearCacheText");
  script->UpdateCacheSizeText();
  EXPECT_EQ(caption->text(), "Clear cache (0.00 MB)");

  const std::string stored = t->packages().folder() + "/" + engine::PackageCache::fileNameFor("http://x/p.pkg", 1);
  // The name comes from the cache's own naming, so the file counts as a stored package. 5 << 20 is
  // 5,242,880 bytes, which shows as 5.00 with a megabyte of 1024 * 1024 bytes. The stream is a
  // temporary, closed at the end of the statement, so the whole size is on disk before it is
  // measured.
  std::ofstream(stored, std::ios::binary) << std::string(5u << 20, 'x');
  t->i18n().setLanguage("Russian");
  // The text is made anew on this call, with the decimal comma and the unit of the language just
  // chosen.
  script->UpdateCacheSizeText();
  EXPECT_EQ(caption->text(), "Очистить кэш (5,00 МБ)");
  // Clearing brings the caption up to date by itself, so UpdateCacheSizeText is not called again
  // before the check.
  script->ClearPackageCache();
  EXPECT_EQ(caption->text(), "Очистить кэш (0,00 МБ)");
  EXPECT_FALSE(fs::exists(stored));
}

}  // namespace
