/*
 * Checks the analytics objects that append JSON lines to a file and the doubles that record calls
 * in memory. In the file tests both SDK objects get the same path, and the test then reads that
 * file back and parses each line, so ordering between the two is visible as line order. A captured
 * log shows which warnings were raised. The journal test touches no files: both doubles write into
 * one journal object, whose lists and lookups are then compared with the calls made.
 */
#include "services/Analytics.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <regex>

#include "engine/Log.h"

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The first test searches the written file for parts of this value, while the journal test expects
// it back whole.
constexpr const char* kApiKey = "3f2b9c4e-1a7d-4e8b-9c0f-5d6e7a8b1234";

class AnalyticsFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp overwrites the six X characters in place, so this has to be a writable array and not
    // a pointer to a literal.
    char tmpl[] = "/tmp/pounceo-analytics-XXXXXX";
    // A fatal failure here makes GoogleTest skip the test body, so no test runs with an empty
    // dir_.
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    path_ = (dir_ / "events.jsonl").string();
    log_.setEcho(false);
    log_.setCapture(true);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Reads the raw bytes. A file that cannot be opened gives an empty string, because the stream
  // iterator then starts at its end.
  std::string text() const {
    std::ifstream in(path_, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // json::parse throws on a line that is not complete JSON, so a record broken over two lines
  // fails the test. A missing file gives an empty list.
  std::vector<json> lines() const {
    std::vector<json> out;
    std::ifstream in(path_);
    for (std::string line; std::getline(in, line);) out.push_back(json::parse(line));
    return out;
  }

  fs::path dir_;
  std::string path_;
  engine::Log log_;
};

TEST_F(AnalyticsFileTest, BothSdksAppendOneLinePerReportInCallOrder) {
  services::FileAnalyticsSdk main(path_, &log_);
  services::FileSecondAnalyticsSdk second(path_, &log_);
  // Well-formed JSON, but 5000 arrays deep; the table below expects it back as plain text instead
  // of as a parsed value.
  const std::string deep = std::string(5000, '[') + std::string(5000, ']');

  main.reportEvent("early");  // before activation: still written
  services::AnalyticsSettings settings;
  settings.apiKey = kApiKey;
  settings.appVersion = "0.1.0";
  main.activate(settings);
  second.logEvent("Понравилось");
  main.reportEvent("Понравилось");
  main.reportEvent("start_count", R"({"number":"8"})");
  main.reportEvent("Получили монеты за просмотр рекламы в магазине", R"({"coins_received":49})");
  second.logEvent("CloseShopView");
  main.reportEvent("not json", "{\"error\":");
  main.reportEvent("too deep", deep);
  // A lone 0xff byte cannot occur in UTF-8. The expected name holds the three bytes of U+FFFD in
  // its place, which keeps the line valid JSON.
  main.reportEvent("bad \xff utf8");
  main.reportAdRevenue({0.0125, "USD", "simulated", "rewarded-unit", "shop", "estimated"});

  struct Expected {
    const char* sdk;
    std::string name;
    json params;
  };
  // A null params value stands for a call without parameters, except in the activate and
  // ad_revenue rows, whose params the loop skips and later lines compare one by one.
  const std::vector<Expected> expected = {
      {"analytics", "early", nullptr},
      {"analytics", "activate", nullptr},
      {"second", "Понравилось", nullptr},
      {"analytics", "Понравилось", nullptr},
      {"analytics", "start_count", json{{"number", "8"}}},
      {"analytics", "Получили монеты за просмотр рекламы в магазине", json{{"coins_received", 49}}},
      {"second", "CloseShopView", nullptr},
      {"analytics", "not json", "{\"error\":"},
      {"analytics", "too deep", deep},
      {"analytics", "bad \xef\xbf\xbd utf8", nullptr},
      {"analytics", "ad_revenue", nullptr},
  };
  auto got = lines();
  // Must be fatal, since the loop below indexes got by the size of expected.
  ASSERT_EQ(got.size(), expected.size()) << text();
  // Checks the shape only, for example 2024-06-01T10:00:00.000Z with exactly three digits of
  // milliseconds.
  const std::regex isoUtc(R"(\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z)");
  for (size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(got[i].dump());
    EXPECT_EQ(got[i]["sdk"], expected[i].sdk);
    EXPECT_EQ(got[i]["name"], expected[i].name);
    EXPECT_TRUE(std::regex_match(got[i]["time"].get<std::string>(), isoUtc));
    if (expected[i].name != "activate" && expected[i].name != "ad_revenue") {
      EXPECT_EQ(got[i]["params"], expected[i].params);
    }
  }
  // The map value keeps its type: "8" is a text, 49 a number.
  EXPECT_TRUE(got[4]["params"]["number"].is_string());
  // The equality in the loop would also accept 49.0, because nlohmann compares numbers by value;
  // this asks for an integer.
  EXPECT_TRUE(got[5]["params"]["coins_received"].is_number_integer());

  // The test set just the key and the version, so the time-out of 300 and the two false flags come
  // from defaults.
  const json& activation = got[1]["params"];
  EXPECT_EQ(activation["apiKeySet"], true);
  EXPECT_EQ(activation["sessionTimeoutSeconds"], 300);
  EXPECT_EQ(activation["firstActivationAsUpdate"], false);
  EXPECT_EQ(activation["locationTracking"], false);
  EXPECT_EQ(activation["appVersion"], "0.1.0");
  // Looks for the first eight characters, and the next check for everything from the fifth on, so
  // neither a kept beginning nor a kept tail goes unnoticed.
  EXPECT_EQ(text().find("3f2b9c4e"), std::string::npos);
  EXPECT_EQ(text().find(std::string(kApiKey).substr(4)), std::string::npos);

  EXPECT_EQ(got.back()["params"],
            (json{{"amount", 0.0125}, {"currency", "USD"}, {"adNetwork", "simulated"}, {"adUnit", "rewarded-unit"},
                  {"placement", "shop"}, {"precision", "estimated"}}));
  // With a writable file, even the malformed parameters and the bad byte must raise no log line.
  EXPECT_TRUE(log_.lines().empty());
}

TEST_F(AnalyticsFileTest, UnwritableFileWarnsOnceAndGoesOn) {
  // Changing path_ itself lets lines() read the same file once the folder exists.
  path_ = (dir_ / "missing" / "events.jsonl").string();
  services::FileAnalyticsSdk main(path_, &log_);
  services::FileSecondAnalyticsSdk second(path_);  // no log: silent
  main.activate({});
  for (int i = 0; i < 3; ++i) {
    main.reportEvent("e", R"({"a":1})");
    second.logEvent("e");
  }
  // The activation and three events make four failed writes on this object, yet one warning.
  EXPECT_EQ(log_.count("Analytics: cannot write events to " + path_), 1u);

  // Writing resumes once the folder exists.
  fs::create_directories(dir_ / "missing");
  main.reportEvent("after");
  second.logEvent("after");
  // Exactly two lines: what was reported while the folder was missing is not written later.
  ASSERT_EQ(lines().size(), 2u);
  EXPECT_EQ(lines()[1]["sdk"], "second");
}

TEST(AnalyticsJournal, DoublesShareOneOrderedJournal) {
  services::AnalyticsJournal journal;
  services::RecordingAnalyticsSdk main(journal);
  services::RecordingSecondAnalyticsSdk second(journal);

  main.reportEvent("before");
  services::AnalyticsSettings settings;
  settings.apiKey = kApiKey;
  main.activate(settings);
  second.logEvent("Не понравилось");
  main.reportEvent("Не понравилось");
  main.reportEvent("start_count", R"({"number":"9"})");
  main.reportAdRevenue({0.5, "USD", "n", "u", "p", "exact"});

  using Event = services::AnalyticsJournal::Event;
  // Activation and revenue go to lists of their own, so they leave no entry here; an event without
  // parameters has an empty string.
  EXPECT_EQ(journal.events, (std::vector<Event>{{"analytics", "before", ""},
                                                {"second", "Не понравилось", ""},
                                                {"analytics", "Не понравилось", ""},
                                                {"analytics", "start_count", R"({"number":"9"})"}}));
  EXPECT_EQ(journal.names("second"), std::vector<std::string>{"Не понравилось"});
  // Counts "before", the one event reported ahead of activate().
  EXPECT_EQ(journal.eventsBeforeActivation, 1u);
  EXPECT_EQ(journal.activations.at(0).apiKey, kApiKey);
  EXPECT_EQ(journal.revenues.at(0).amount, 0.5);
  // Both SDKs reported this name once, and the count is taken over the two together.
  EXPECT_EQ(journal.count("Не понравилось"), 2u);
  EXPECT_EQ(journal.lastParams("start_count"), R"({"number":"9"})");
  // An absent name gives nullopt, which stays distinct from the empty string of an event without
  // parameters.
  EXPECT_EQ(journal.lastParams("absent"), std::nullopt);
}

}  // namespace
