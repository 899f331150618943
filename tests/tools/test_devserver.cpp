// The reference server, driven over real HTTP on an ephemeral port with a real SQLite file
// and a small content folder in a temporary directory.
#include <httplib.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "tools/pounceo-devserver/Cli.h"
#include "tools/pounceo-devserver/DevServer.h"
#include "tests/support/Images.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// A 1x1 PNG header is enough for the size reader; the rest of the bytes are not checked.
std::string pngBytes(uint32_t w, uint32_t h) {
  // The length is given because the literal holds zero bytes, at which a plain C string would end.
  // These 16 bytes put the width at offset 16 and the height at offset 20.
  std::string s("\x89PNG\r\n\x1a\n\0\0\0\x0dIHDR", 16);
  for (uint32_t v : {w, h}) {
    // PNG stores numbers with the high byte first, so a width of 40 becomes 00 00 00 28.
    for (int shift = 24; shift >= 0; shift -= 8) s += static_cast<char>((v >> shift) & 0xff);
  }
  return s + std::string("\x08\x06\0\0\0", 5);
}

// The stream is a temporary, closed at the end of its statement, so the bytes are on file before
// the caller goes on. An existing file is replaced.
void writeFile(const fs::path& p, const std::string& bytes) {
  fs::create_directories(p.parent_path());
  std::ofstream(p, std::ios::binary) << bytes;
}

// Runs a server in the background over a database in a folder of the test's own. Tests talk to it
// through `client_`, while the admin functions open the same file by its path in `data_`, beside
// the running server.
class DevServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    // The process id and test name keep test programs running side by side out of each other's
    // folders.
    dir_ = fs::temp_directory_path() /
           ("pounceo_devserver_" + std::to_string(::getpid()) + "_" + info->name());
    // Clears what an earlier run with the same process id may have left.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    data_ = (dir_ / "data.sqlite").string();
  }
  void TearDown() override {
    // The order matters: the client goes first, then the server, and the folder last, when the
    // server no longer uses the database in it. The log's mutex and lines are declared after
    // `server_` and would be destroyed before it, so the server has to end here while they still
    // exist.
    client_.reset();
    server_.reset();
    fs::remove_all(dir_);
  }

  // Without `content` the server keeps its default content setting. A test may call this again on
  // the same data file to restart.
  void start(std::optional<fs::path> content = std::nullopt, devserver::CatalogueOptions catalogue = {}) {
    devserver::ServerConfig config;
    config.dataFile = data_;
    config.catalogue = catalogue;
    if (content) config.contentDir = content->string();
    // May be called from the server's threads while the test reads the log, hence the lock. The
    // line is a view, so a copy is kept.
    config.log = [this](std::string_view line) {
      std::lock_guard lock(logMutex_);
      log_.emplace_back(line);
    };
    server_ = std::make_unique<devserver::DevServer>(config);
    std::string error;
    ASSERT_TRUE(server_->startInBackground(error)) << error;
    // The real port is known once the server has started, so the client is made after this check.
    ASSERT_GT(server_->port(), 0);
    client_ = std::make_unique<httplib::Client>("127.0.0.1", server_->port());
  }

  // Looks for `text` anywhere within a line, under the same lock the logger takes.
  bool logged(const std::string& text) {
    std::lock_guard lock(logMutex_);
    for (const auto& l : log_) {
      if (l.find(text) != std::string::npos) return true;
    }
    return false;
  }

  struct Reply {
    // Stays 0 when no HTTP answer came at all, which no expected status matches.
    int status = 0;
    std::string body;
    std::string contentType;
    // Throws when the body is not JSON, which GoogleTest reports as a failure of the test.
    json parsed() const { return json::parse(body); }
  };

  Reply get(const std::string& path) {
    auto r = client_->Get(path.c_str());
    if (!r) return {};
    return {r->status, r->body, r->get_header_value("Content-Type")};
  }
  Reply post(const std::string& path, const std::string& body) {
    auto r = client_->Post(path.c_str(), body, "application/json");
    if (!r) return {};
    return {r->status, r->body, r->get_header_value("Content-Type")};
  }
  // True when the identifier was new. The server reports whether the player existed before, so its
  // answer is negated.
  bool registerPlayer(const std::string& id, const std::string& name) {
    auto r = post("/check_and_add_user", json{{"user_id", id}, {"name", name}}.dump());
    EXPECT_EQ(r.status, 200) << r.body;
    return !r.parsed().at("user_exists").get<bool>();
  }
  // For scores the server must accept; tests that expect a refusal call `post` and check the
  // status themselves.
  void submit(const std::string& id, int score) {
    auto r = post("/submit_score", json{{"user_id", id}, {"score", score}}.dump());
    EXPECT_EQ(r.status, 200) << r.body;
  }

  fs::path dir_;
  std::string data_;
  std::unique_ptr<devserver::DevServer> server_;
  std::unique_ptr<httplib::Client> client_;
  std::mutex logMutex_;
  std::vector<std::string> log_;
};

TEST_F(DevServerTest, RegistrationKeepsFirstNameAndNamesExactly) {
  start();
  // Outer spaces, quotes, a backslash and multi-byte UTF-8 have to survive the request, the
  // database and the reply unchanged.
  const std::vector<std::string> names = {"Tom", " a ", "say \"hi\"", "back\\slash",
                                          "\xF0\x9F\x98\xBA cat", "\xD0\x9A\xD0\xBE\xD1\x82"};
  for (size_t i = 0; i < names.size(); ++i) {
    std::string id = "Player" + std::to_string(i);
    EXPECT_TRUE(registerPlayer(id, names[i])) << names[i];
    // Falling scores, 100 for the first name down to 95 for the sixth, make the top list come back
    // in registration order, so the rows can be compared by index.
    submit(id, static_cast<int>(100 - i));
  }
  // A taken identifier records nothing: the first name stays.
  EXPECT_FALSE(registerPlayer("Player0", "Intruder"));

  auto top = get("/get_top_scores?user_id=Player0").parsed();
  ASSERT_EQ(top.size(), names.size());
  for (size_t i = 0; i < names.size(); ++i) EXPECT_EQ(top[i]["name"], names[i]);

  auto known = get("/check_user_ban?user_id=Player0").parsed();
  // Compares the whole object, so a missing or extra member fails too.
  EXPECT_EQ(known, (json{{"status", "success"}, {"message", ""}, {"user_exists", true}, {"banned", false}}));
  EXPECT_FALSE(get("/check_user_ban?user_id=Nobody").parsed()["user_exists"].get<bool>());
  // Identifiers are case-sensitive and percent-decoded in queries.
  EXPECT_FALSE(get("/check_user_ban?user_id=player0").parsed()["user_exists"].get<bool>());
  // The stored identifier has a space and a plus sign. The query sends them as %20 and %2B, since
  // a bare plus in a query can be read as a space.
  EXPECT_TRUE(registerPlayer("a b+c", "Odd"));
  EXPECT_TRUE(get("/check_user_ban?user_id=a%20b%2Bc").parsed()["user_exists"].get<bool>());
}

TEST_F(DevServerTest, BanAndUnbanThroughAdminFunctionsWhileRunning) {
  start();
  ASSERT_TRUE(registerPlayer("Banme", "Bad"));
  submit("Banme", 50);
  ASSERT_TRUE(registerPlayer("Good", "Good"));
  submit("Good", 10);

  // Works on the database file directly, not over HTTP. The running server has to show the change
  // at the very next request.
  auto banned = devserver::banPlayer(data_, "Banme");
  ASSERT_TRUE(banned.ok) << banned.message;
  auto ban = get("/check_user_ban?user_id=Banme").parsed();
  EXPECT_TRUE(ban["user_exists"].get<bool>());
  EXPECT_TRUE(ban["banned"].get<bool>());
  EXPECT_EQ(post("/submit_score", R"({"user_id":"Banme","score":99})").status, 403);
  // A banned player is left out of the list even when the request names that player, so one row
  // remains.
  auto top = get("/get_top_scores?user_id=Banme").parsed();
  ASSERT_EQ(top.size(), 1u);
  EXPECT_EQ(top[0]["name"], "Good");

  ASSERT_TRUE(devserver::unbanPlayer(data_, "Banme").ok);
  EXPECT_FALSE(get("/check_user_ban?user_id=Banme").parsed()["banned"].get<bool>());
  // The score of 50 outlived the ban, so lifting it brings the row back without a new submission.
  EXPECT_EQ(get("/get_top_scores").parsed().size(), 2u);
  // A ban may come before the registration and applies once the player exists.
  ASSERT_TRUE(devserver::banPlayer(data_, "Later").ok);
  ASSERT_TRUE(registerPlayer("Later", "L"));
  EXPECT_TRUE(get("/check_user_ban?user_id=Later").parsed()["banned"].get<bool>());
}

TEST_F(DevServerTest, BestScoreIsKept) {
  start();
  ASSERT_TRUE(registerPlayer("P", "P"));
  // -1 means no score yet, which stays distinct from a real score of 0. An unknown player gets the
  // same answer below.
  EXPECT_EQ(get("/get_user_score?user_id=P").parsed(), (json{{"score", -1}}));
  submit("P", 5);
  // The best score follows 5, 5, 8, 8 as 5, 3, 8 and 0 are sent: a lower one is accepted with
  // status 200 but changes nothing.
  submit("P", 3);
  EXPECT_EQ(get("/get_user_score?user_id=P").parsed()["score"], 5);
  submit("P", 8);
  EXPECT_EQ(get("/get_user_score?user_id=P").parsed()["score"], 8);
  submit("P", 0);
  EXPECT_EQ(get("/get_user_score?user_id=P").parsed()["score"], 8);
  EXPECT_EQ(get("/get_user_score?user_id=Unknown").parsed()["score"], -1);
  // Reading the score of an unknown player gives -1, but submitting one is refused.
  EXPECT_EQ(post("/submit_score", R"({"user_id":"Unknown","score":1})").status, 404);
}

TEST_F(DevServerTest, TopTenByScoreTiesByEarliestAndOwnRowMarked) {
  start();
  for (int i = 0; i < 12; ++i) ASSERT_TRUE(registerPlayer("U" + std::to_string(i), "n" + std::to_string(i)));
  // U3 reaches 20 first, then U7, then U1; U3 sending 20 again must not lose its place.
  submit("U3", 20);
  submit("U7", 20);
  submit("U1", 20);
  submit("U3", 20);
  // U5 reaches 20 last, by improving from 2.
  submit("U5", 2);
  submit("U5", 20);
  submit("U0", 30);
  // These get 10, 9, 8, 7, 6 and 5 in turn. With U0 and the four players at 20 that makes eleven
  // scorers, so U10 with 5 just misses the ten rows and U9 with 6 is last.
  int others[] = {2, 4, 6, 8, 9, 10};
  for (int i = 0; i < 6; ++i) submit("U" + std::to_string(others[i]), 10 - i);
  // U11 never scores; U10 (score 5) is 11th.

  auto top = get("/get_top_scores?user_id=U1").parsed();
  std::vector<std::string> names;
  for (const auto& row : top) names.push_back(row["name"]);
  EXPECT_EQ(names, (std::vector<std::string>{"n0", "n3", "n7", "n1", "n5", "n2", "n4", "n6", "n8", "n9"}));
  EXPECT_EQ(top[0]["score"], 30);
  EXPECT_EQ(top[9]["score"], 6);

  // Collects the indexes of rows that carry a `user_id`. Just the asking player's own row may have
  // one, so other players' identifiers are not given out.
  auto marked = [](const json& rows) {
    std::vector<size_t> at;
    for (size_t i = 0; i < rows.size(); ++i) {
      if (rows[i].contains("user_id")) at.push_back(i);
    }
    return at;
  };
  // U1 is the third to reach 20, behind U3 and U7 and below U0's 30, which puts it at index 3.
  EXPECT_EQ(marked(top), std::vector<size_t>{3});
  EXPECT_EQ(top[3]["user_id"], "U1");
  EXPECT_TRUE(marked(get("/get_top_scores?user_id=U10").parsed()).empty());
  EXPECT_TRUE(marked(get("/get_top_scores").parsed()).empty());
  // Being outside the list does not hide the score from a direct query.
  EXPECT_EQ(get("/get_user_score?user_id=U10").parsed()["score"], 5);
}

TEST_F(DevServerTest, ControlFileFollowsAdminCommands) {
  start();
  // A new database starts with the competition on.
  EXPECT_EQ(get("/controlPounceo.json").parsed(), (json{{"isCompetitionAvaliable", true}}));
  ASSERT_TRUE(devserver::setCompetition(data_, false).ok);
  EXPECT_EQ(get("/controlPounceo.json").parsed(), (json{{"isCompetitionAvaliable", false}}));

  // A loaded control file keeps its other members through on/off.
  writeFile(dir_ / "control.json", R"({"isCompetitionAvaliable": false, "season": 3})");
  ASSERT_TRUE(devserver::loadControlFile(data_, (dir_ / "control.json").string()).ok);
  ASSERT_TRUE(devserver::setCompetition(data_, true).ok);
  EXPECT_EQ(get("/controlPounceo.json").parsed(), (json{{"isCompetitionAvaliable", true}, {"season", 3}}));

  // The JSON breaks off inside `true`. Neither this file nor the absent one may replace the stored
  // document, so the value set above is still served.
  writeFile(dir_ / "broken.json", R"({"isCompetitionAvaliable": tru)");
  EXPECT_FALSE(devserver::loadControlFile(data_, (dir_ / "broken.json").string()).ok);
  EXPECT_FALSE(devserver::loadControlFile(data_, (dir_ / "missing.json").string()).ok);
  EXPECT_EQ(get("/controlPounceo.json").parsed()["isCompetitionAvaliable"], true);
}

TEST_F(DevServerTest, MalformedRequestsGet400WithJsonError) {
  start();
  ASSERT_TRUE(registerPlayer("Ok", "Ok"));
  struct Case {
    const char* what;
    std::string path;
    std::string body;  // empty: GET
  };
  // Each row breaks one rule. The nested arrays are well-formed but 40 deep, 4294967296 is 2^32,
  // and the padded body is valid JSON of just over 71,680 bytes, so these are refused for depth,
  // range and size.
  const std::vector<Case> cases = {
      {"not JSON", "/check_and_add_user", "user_id=a&name=b"},
      {"array body", "/check_and_add_user", R"(["a","b"])"},
      {"missing user_id", "/check_and_add_user", R"({"name":"b"})"},
      {"numeric user_id", "/check_and_add_user", R"({"user_id":7,"name":"b"})"},
      {"empty user_id", "/check_and_add_user", R"({"user_id":"","name":"b"})"},
      {"missing name", "/check_and_add_user", R"({"user_id":"x"})"},
      {"null name", "/check_and_add_user", R"({"user_id":"x","name":null})"},
      {"invalid UTF-8", "/check_and_add_user", "{\"user_id\":\"x\",\"name\":\"\xff\"}"},
      {"missing score", "/submit_score", R"({"user_id":"Ok"})"},
      {"text score", "/submit_score", R"({"user_id":"Ok","score":"5"})"},
      {"fractional score", "/submit_score", R"({"user_id":"Ok","score":5.5})"},
      {"negative score", "/submit_score", R"({"user_id":"Ok","score":-1})"},
      {"score past 32 bits", "/submit_score", R"({"user_id":"Ok","score":4294967296})"},
      {"deep nesting", "/submit_score", std::string(40, '[') + std::string(40, ']')},
      {"oversized body", "/submit_score",
       R"({"user_id":"Ok","score":1,"pad":")" + std::string(70 * 1024, 'a') + "\"}"},
      {"ban check without id", "/check_user_ban", ""},
      {"score without id", "/get_user_score?user_id=", ""},
  };
  for (const auto& c : cases) {
    Reply r = c.body.empty() ? get(c.path) : post(c.path, c.body);
    EXPECT_EQ(r.status, 400) << c.what;
    // With exceptions off, a body that is not JSON becomes a discarded value. `is_object()` is
    // then false and the row fails with its name, where a throw would end the loop.
    json error = json::parse(r.body, nullptr, false);
    EXPECT_TRUE(error.is_object() && error["error"].is_string()) << c.what << ": " << r.body;
  }
  // Nothing was recorded and the server still answers.
  EXPECT_EQ(get("/get_user_score?user_id=Ok").parsed()["score"], -1);
  EXPECT_FALSE(get("/check_user_ban?user_id=x").parsed()["user_exists"].get<bool>());
}

// Adds a content folder holding files that may be served and others that must not be reachable.
class CatalogueTest : public DevServerTest {
 protected:
  void makeContent(const std::string& catalogue) {
    content_ = dir_ / "content";
    // The three images differ in size, so the dimensions in a reply tell which file it describes.
    writeFile(content_ / "uploads/lady/hero.png", pngBytes(40, 30));
    writeFile(content_ / "uploads/lady/hero_small.png", pngBytes(20, 15));
    writeFile(content_ / "uploads/lady/bg.png", pngBytes(80, 60));
    writeFile(content_ / "uploads/lady/lady pack.zip", "PK package bytes");
    // This text and the one in `outside.txt` are markers; finding either in a reply means a file
    // from outside the uploads folder leaked.
    writeFile(content_ / "secret.txt", "secret");
    writeFile(dir_ / "outside.txt", "outside");
    // The link's own path lies within uploads but its target does not, so checking the requested
    // path as text would not be enough to refuse it.
    fs::create_symlink(dir_ / "outside.txt", content_ / "uploads/link.txt");
    writeFile(content_ / "catalogue.json", catalogue);
  }
  fs::path content_;
};

// Two of the four entries can be listed. The third names a file that does not exist. The fourth
// names one that does exist in the content folder but lies above `uploads`, so it is left out for
// its place and not for being absent.
const char* kCatalogue = R"({"games": [
  {"title": "Lady", "assetName": "LadyHero", "publishDate": "2024-06-01T10:00:00.000Z",
   "gameid": "lady", "hero": "lady/hero.png", "heroThumbnail": "lady/hero_small.png",
   "background": "lady/bg.png", "package": "lady/lady pack.zip"},
  {"title": "Undated", "assetName": "U", "publishDate": null,
   "hero": "lady/hero.png", "background": "lady/bg.png", "package": "lady/lady pack.zip"},
  {"title": "Missing file", "assetName": "M",
   "hero": "lady/none.png", "background": "lady/bg.png", "package": "lady/lady pack.zip"},
  {"title": "Escapes", "assetName": "E",
   "hero": "../secret.txt", "background": "lady/bg.png", "package": "lady/lady pack.zip"}
]})";

TEST_F(CatalogueTest, DocumentLinksFilesThatAreServed) {
  makeContent(kCatalogue);
  start(content_);
  Reply r = get("/api/Pounceo?populate=*");
  ASSERT_EQ(r.status, 200) << r.body;
  EXPECT_EQ(r.contentType, "application/json");
  json doc = r.parsed();
  ASSERT_EQ(doc["data"].size(), 2u);
  EXPECT_EQ(doc["meta"]["pagination"]["total"], 2);
  // An entry left out is reported in the log with the path that caused it.
  EXPECT_TRUE(logged("\"lady/none.png\""));
  EXPECT_TRUE(logged("\"../secret.txt\""));

  const json& lady = doc["data"][0]["attributes"];
  EXPECT_EQ(lady["Title"], "Lady");
  EXPECT_EQ(lady["assetName"], "LadyHero");
  EXPECT_EQ(lady["publishDate"], "2024-06-01T10:00:00.000Z");
  // In this mode a null date is dropped from the document; the CMS mode tested below keeps it as
  // null.
  EXPECT_FALSE(doc["data"][1]["attributes"].contains("publishDate"));

  const json& heroThumb = lady["gg"]["data"]["attributes"]["formats"]["thumbnail"];
  EXPECT_EQ(heroThumb["width"], 20);
  EXPECT_EQ(heroThumb["height"], 15);
  EXPECT_EQ(lady["gg"]["data"]["attributes"]["width"], 40);
  // The entry names no background thumbnail, so the link leads to the full 80x60 background, as
  // the table below checks.
  const json& bgThumb = lady["bg"]["data"]["attributes"]["formats"]["thumbnail"];
  const json& package = lady["ggPrefabAssetBundle"]["data"]["attributes"];
  EXPECT_TRUE(package["width"].is_null());

  struct Link {
    std::string url;
    std::string type;
    std::string bytes;
  };
  // Each link is fetched and compared with the bytes written to disk, so the document and the file
  // route have to agree.
  const std::vector<Link> links = {{heroThumb["url"], "image/png", pngBytes(20, 15)},
                                   {bgThumb["url"], "image/png", pngBytes(80, 60)},
                                   {package["url"], "application/zip", "PK package bytes"}};
  for (const auto& link : links) {
    // `rfind` with position 0 can match just at the start, which makes it a prefix test.
    ASSERT_EQ(link.url.rfind("/uploads/", 0), 0u) << link.url;
    auto res = client_->Get(link.url.c_str());
    ASSERT_TRUE(res) << link.url;
    EXPECT_EQ(res->status, 200) << link.url;
    EXPECT_EQ(res->get_header_value("Content-Type"), link.type);
    EXPECT_EQ(res->get_header_value("Content-Length"), std::to_string(link.bytes.size()));
    EXPECT_EQ(res->body, link.bytes);
  }
  // The file name has a space, which the link has to carry percent-encoded.
  EXPECT_EQ(package["url"], "/uploads/lady/lady%20pack.zip");

  // Without populate the links are not embedded.
  json bare = get("/api/Pounceo").parsed();
  EXPECT_FALSE(bare["data"][0]["attributes"].contains("gg"));
}

TEST_F(CatalogueTest, NoContentListsNothingAndBrokenCatalogueIsReported) {
  start();
  EXPECT_EQ(get("/api/Pounceo?populate=*").parsed()["data"], json::array());
  // `start()` builds the new server before its assignment destroys the old one. Ending the old one
  // here keeps two servers from sharing the data file.
  server_.reset();

  // The catalogue breaks off mid-array. The server still starts, and the error shows when the
  // document is asked for.
  makeContent(R"({"games": [)");
  start(content_);
  Reply r = get("/api/Pounceo?populate=*");
  EXPECT_EQ(r.status, 500);
  EXPECT_TRUE(r.parsed()["error"].is_string());
  EXPECT_TRUE(logged("catalogue unavailable"));
}

TEST_F(CatalogueTest, PathsOutsideUploadsAreRefused) {
  makeContent(kCatalogue);
  start(content_);
  // Proves that uploads are being served, so the 404s below are refusals and not a wrong setup.
  ASSERT_EQ(get("/uploads/lady/bg.png").status, 200);
  // Plain and percent-encoded parent steps, a dot step, empty and absolute paths, a link leading
  // out, a folder, an encoded zero byte, and files beside `uploads`.
  for (const char* path : {"/uploads/../secret.txt", "/uploads/%2e%2e/secret.txt",
                           "/uploads/lady/../../secret.txt", "/uploads/lady/%2E%2E/%2E%2E/secret.txt",
                           "/uploads/./lady/bg.png", "/uploads//etc/passwd", "/uploads/%2Fetc%2Fpasswd",
                           "/uploads/link.txt", "/uploads/lady", "/uploads/lady/bg.png%00.txt",
                           "/catalogue.json", "/secret.txt"}) {
    Reply r = get(path);
    EXPECT_EQ(r.status, 404) << path;
    // The status alone would not show a leak in the body. Some paths contain the marker word too,
    // so the error text cannot repeat them.
    EXPECT_EQ(r.body.find("secret"), std::string::npos) << path;
    EXPECT_EQ(r.body.find("outside"), std::string::npos) << path;
  }
}

// Width and height from a PNG's header bytes.
std::pair<int, int> pngHeaderSize(const std::string& png) {
  // Reads four bytes, high byte first: 00 00 07 80 gives 1920. Each goes through `uint8_t` because
  // a plain `char` may be signed, and a byte above 0x7f would then spread ones over the higher
  // bits. `at()` throws when the data is too short.
  auto be32 = [&](size_t at) {
    return static_cast<int>((uint32_t(uint8_t(png.at(at))) << 24) | (uint32_t(uint8_t(png.at(at + 1))) << 16) |
                            (uint32_t(uint8_t(png.at(at + 2))) << 8) | uint32_t(uint8_t(png.at(at + 3))));
  };
  return {be32(16), be32(20)};
}

TEST_F(CatalogueTest, CmsModePagesAndMakesRenditionsOnlyForLargeRasterImages) {
  content_ = dir_ / "content";
  writeFile(content_ / "uploads/big.png", testing_support::solidPng(1920, 1080, 0xff3fd2ffu));
  writeFile(content_ / "uploads/small.png", testing_support::solidPng(200, 100, 0xff3fd2ffu));
  writeFile(content_ / "uploads/hero.svg", R"(<svg xmlns="http://www.w3.org/2000/svg" width="64" height="64"/>)");
  writeFile(content_ / "uploads/game.pkg", "PK package bytes");
  json games = json::array();
  // 27 games overfill one page of 25. Even ones use the large background and odd ones the small,
  // and game 3 has a null date.
  for (int i = 0; i < 27; ++i)
    games.push_back({{"title", "Game " + std::to_string(i)}, {"assetName", "hero"},
                     {"publishDate", i == 3 ? json(nullptr) : json("2024-06-01T10:00:00.000Z")},
                     {"hero", "hero.svg"}, {"background", i % 2 ? "small.png" : "big.png"},
                     {"backgroundThumbnail", "small.png"}, {"package", "game.pkg"}});
  writeFile(content_ / "catalogue.json", json{{"games", games}}.dump());
  // Turns the CMS mode on, with a base address for links and 25 entries a page.
  start(content_, devserver::CatalogueOptions{true, "https://cdn.example", 25});

  Reply first = get("/api/Pounceo?populate=*");
  ASSERT_EQ(first.status, 200) << first.body;
  EXPECT_EQ(first.contentType, "application/json; charset=utf-8");
  // Asks for compression explicitly, so the header can be checked and the decoded body compared
  // with the plain reply.
  auto packed = client_->Get("/api/Pounceo?populate=*", httplib::Headers{{"Accept-Encoding", "gzip"}});
  ASSERT_TRUE(packed);
  EXPECT_EQ(packed->get_header_value("Content-Encoding"), "gzip");
  EXPECT_EQ(packed->body, first.body);  // the client decodes it
  json doc = first.parsed();
  EXPECT_EQ(doc["data"].size(), 25u);
  EXPECT_EQ(doc["meta"]["pagination"], (json{{"page", 1}, {"pageSize", 25}, {"pageCount", 2}, {"total", 27}}));
  // Checked on the raw text because parsing into `json` sorts the members and would lose the order
  // in which the server wrote them.
  EXPECT_EQ(first.body.find(R"({"data":[{"id":1,"attributes":{"Title":"Game 0","assetName":"hero","createdAt":)"), 0u);
  EXPECT_TRUE(doc["data"][3]["attributes"].contains("publishDate"));
  EXPECT_TRUE(doc["data"][3]["attributes"]["publishDate"].is_null());
  const json& package = doc["data"][0]["attributes"]["ggPrefabAssetBundle"]["data"]["attributes"];
  EXPECT_EQ(package["mime"], "application/zip");
  EXPECT_EQ(package["url"], "https://cdn.example/uploads/game.pkg");

  // SVG and images within 245x156 have no renditions; a 1920x1080 one gets all four.
  EXPECT_TRUE(doc["data"][0]["attributes"]["gg"]["data"]["attributes"]["formats"].is_null());
  // The SVG states a width of 64, yet the document gives none for it.
  EXPECT_TRUE(doc["data"][0]["attributes"]["gg"]["data"]["attributes"]["width"].is_null());
  // `small.png` is 200x100, inside the limit, so it has no renditions even though the catalogue
  // names a background thumbnail.
  EXPECT_TRUE(doc["data"][1]["attributes"]["bg"]["data"]["attributes"]["formats"].is_null());
  const json& formats = doc["data"][0]["attributes"]["bg"]["data"]["attributes"]["formats"];
  // Each size keeps the 16:9 shape and rounds the height: 245 * 1080 / 1920 = 137.8 gives 138,
  // 281.25 gives 281, 421.875 gives 422, and 562.5 gives 563.
  const std::map<std::string, std::pair<int, int>> sizes = {
      {"thumbnail", {245, 138}}, {"small", {500, 281}}, {"medium", {750, 422}}, {"large", {1000, 563}}};
  ASSERT_EQ(formats.size(), sizes.size()) << formats.dump();
  for (const auto& [name, size] : sizes) {
    const json& r = formats.at(name);
    EXPECT_EQ((std::pair<int, int>{r["width"], r["height"]}), size) << name;
    const std::string url = r["url"];
    const std::string cdn = "https://cdn.example";
    ASSERT_EQ(url.rfind(cdn + "/uploads/", 0), 0u) << url;
    auto res = client_->Get(url.substr(cdn.size()).c_str());  // the CDN is this server
    ASSERT_TRUE(res) << url;
    EXPECT_EQ(res->status, 200) << url;
    EXPECT_EQ(res->get_header_value("Content-Type"), "image/png");
    // The size is read from the served PNG itself, so the document cannot claim one that the
    // rendition lacks.
    EXPECT_EQ(pngHeaderSize(res->body), size) << name;
    EXPECT_EQ(r["sizeInBytes"], res->body.size()) << name;
  }

  // Later pages, another page size, and what a CMS refuses.
  json second = get("/api/Pounceo?populate=*&pagination[page]=2").parsed();
  // 27 entries less the 25 of the first page, so the page begins with game 25.
  EXPECT_EQ(second["data"].size(), 2u);
  EXPECT_EQ(second["data"][0]["attributes"]["Title"], "Game 25");
  EXPECT_EQ(second["meta"]["pagination"]["page"], 2);
  // The brackets may come percent-encoded. Ten a page puts 10, 10 and 7 entries on three pages.
  json tens = get("/api/Pounceo?populate=*&pagination%5Bpage%5D=3&pagination%5BpageSize%5D=10").parsed();
  EXPECT_EQ(tens["data"].size(), 7u);
  EXPECT_EQ(tens["meta"]["pagination"], (json{{"page", 3}, {"pageSize", 10}, {"pageCount", 3}, {"total", 27}}));
  // A page past the end is an empty list, while the page numbers and sizes below are errors.
  EXPECT_EQ(get("/api/Pounceo?populate=*&pagination[page]=9").parsed()["data"].size(), 0u);
  for (const char* bad : {"pagination[page]=0", "pagination[page]=x", "pagination[pageSize]=-1"})
    EXPECT_EQ(get(std::string("/api/Pounceo?populate=*&") + bad).status, 400) << bad;
}

TEST(DevServerCli, ExitStatusAndAdminCommands) {
  fs::path dir = fs::temp_directory_path() / ("pounceo_devserver_cli_" + std::to_string(::getpid()));
  fs::create_directories(dir);
  std::string data = (dir / "d.sqlite").string();
  struct Case {
    std::vector<std::string> args;
    int status;
  };
  // Status 2 covers wrong usage and files that cannot be read; 0 is success. Banning or unbanning
  // X succeeds though no such player was registered, and `unban` refuses the server's `--port`.
  const std::vector<Case> cases = {
      {{}, 2},
      {{"--port", "0"}, 2},
      {{"--port", "70000", "--data", data}, 2},
      {{"--port", "0", "--data", data, "--content", (dir / "none").string()}, 2},
      {{"--port", "0", "--data", data, "--control", (dir / "none.json").string()}, 2},
      {{"ban", "--data", data}, 2},
      {{"ban", "X"}, 2},
      {{"competition", "maybe", "--data", data}, 2},
      {{"unban", "X", "--data", data, "--port", "1"}, 2},
      {{"--bogus"}, 2},
      {{"--help"}, 0},
      {{"ban", "X", "--data", data}, 0},
      {{"unban", "X", "--data", data}, 0},
      {{"competition", "off", "--data", data}, 0},
  };
  for (const auto& c : cases) {
    // Holds the program name and then pointers into the strings of `cases`, which stay alive
    // through the call.
    std::vector<const char*> argv = {"pounceo-devserver"};
    std::string joined;
    for (const auto& a : c.args) {
      argv.push_back(a.c_str());
      joined += a + " ";
    }
    std::ostringstream out, err;
    EXPECT_EQ(devserver::runCli(static_cast<int>(argv.size()), argv.data(), out, err), c.status)
        << joined << "\n" << err.str();
    // A refusal has to say something on the error stream, not just return its status.
    if (c.status == 2) {
      EXPECT_FALSE(err.str().empty()) << joined;
    }
  }
  fs::remove_all(dir);
}

}  // namespace
