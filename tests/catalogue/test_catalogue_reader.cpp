/*
 * Checks how catalogue JSON becomes the GameEntity model and how the file addresses found in it
 * are resolved. The reader tests build a document as text, read it through a capturing log, and
 * compare both the model and the exact number of log lines. Two outcomes are kept apart: a bad
 * entry is left out with a warning while the rest survives, whereas broken JSON or a wrong value
 * outside the entries rejects the document with an error. Dates are compared as local wall-clock
 * times, so the suite fixes the time zone before its first test. Further tests cover text that
 * outlives the model and the rules for accepting an address.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "catalogue/CatalogueAddress.h"
#include "catalogue/CatalogueReader.h"

namespace {

using namespace std::chrono;
using GameEntity::ClockValue;

// Central European zone with summer time, written as a rule so no zone database is needed.
class CatalogueReaderTest : public ::testing::Test {
 protected:
  // Runs once, before the first test of the suite. In this POSIX notation "CET-1" means one hour
  // ahead of UTC, and summer time runs from the last Sunday in March to the last Sunday in
  // October. tzset() is what makes the C library take up the changed variable. The setting holds
  // for the whole process.
  static void SetUpTestSuite() {
    setenv("TZ", "CET-1CEST,M3.5.0,M10.5.0/3", 1);
    tzset();
  }

  // Captured lines are what the tests count; echo is off so that expected warnings do not fill the
  // test output.
  CatalogueReaderTest() {
    log.setEcho(false);
    log.setCapture(true);
  }

  // An empty result means the whole document was rejected. Entries that were left out show up just
  // in the log and in the length of the list.
  std::optional<GameEntity::Root> read(const std::string& text) { return readCatalogue(text, log); }

  // Expects the document's one entry left out, with one warning that names it and says `why`.
  void expectSkipped(const std::string& text, const std::string& why) {
    // Earlier reads may have logged something, and the count of one below must cover this read
    // alone.
    log.clearLines();
    const auto root = read(text);
    ASSERT_TRUE(root) << text.substr(0, 200);
    EXPECT_TRUE(root->data->empty());
    ASSERT_EQ(log.lines().size(), 1u) << text.substr(0, 200);
    EXPECT_EQ(log.lines()[0].level, engine::LogLevel::Warning);
    // The label is made of the position, the id and the title, which works because document()
    // writes the id and the title ahead of the value that fails.
    EXPECT_NE(log.lines()[0].text.find("entry 0 (id 7) \"Fish\": " + why), std::string::npos) << log.lines()[0].text;
  }

  // Expects rejection with exactly one error line that contains `why`.
  void expectRejected(const std::string& text, const std::string& why) {
    // Unlike a skipped entry, a rejection yields no root at all and logs at error level.
    log.clearLines();
    EXPECT_FALSE(read(text).has_value()) << text.substr(0, 200);
    ASSERT_EQ(log.lines().size(), 1u) << text.substr(0, 200);
    EXPECT_EQ(log.lines()[0].level, engine::LogLevel::Error);
    EXPECT_NE(log.lines()[0].text.find(why), std::string::npos) << log.lines()[0].text;
  }

  engine::Log log;
};

// A wall-clock time without a zone, which is the form the parser returns. The parts are simply
// added up, so clock(2024, 3, 4, 12, 30) is 12:30 on 4 March whatever zone is set.
ClockValue clock(int y, unsigned mo, unsigned d, int h = 0, int mi = 0, int s = 0, int us = 0) {
  return local_days{year{y} / mo / d} + hours{h} + minutes{mi} + seconds{s} + microseconds{us};
}

// A file record as JSON text, with nulls, an untyped caption and no medium rendition. `extra` is
// pasted at the end of the thumbnail object, so it must be empty or begin with a comma.
std::string image(const std::string& id, const std::string& extra = "") {
  return R"({"id":)" + id + R"(,"attributes":{"name":"hero.png","alternativeText":null,"caption":{"x":[1,"two"]},
    "width":512,"height":null,"formats":{
      "thumbnail":{"name":"thumb_hero.png","hash":"h1","ext":".png","mime":"image/png","path":null,
                   "width":156,"height":156,"size":12.5,"url":"/uploads/thumb_hero.png")" + extra + R"(},
      "small":{"name":"small_hero.png","width":500,"height":500,"size":40,"url":"/uploads/small_hero.png"}},
    "hash":"hero_h","ext":".png","mime":"image/png","size":88.25,"url":"/uploads/hero.png","previewUrl":null,
    "provider":"local","provider_metadata":null,"createdAt":"2024-03-01T09:00:00.000Z"}})";
}

// A one-entry document with id 7 and the title "Fish", which expectSkipped relies on. `entryExtra`
// goes after the last attribute and must begin with a comma; it may repeat a key, so the reader
// meets the bad value after a good one. `thumbExtra` reaches the thumbnail under gg, not the one
// under bg.
std::string document(const std::string& entryExtra = "", const std::string& thumbExtra = "") {
  return R"({"data":[{"id":7,"attributes":{"Title":"Fish","assetName":"FishHero","gameid":"fish",
    "createdAt":"2024-03-01T09:00:00.000Z","updatedAt":null,"publishedAt":"2024-03-02T10:00:00Z",
    "publishDate":"2024-03-04T12:30:00","gg":{"data":)" + image("11", thumbExtra) + R"(},
    "bg":{"data":)" + image("12") + R"(},
    "ggPrefabAssetBundle":{"data":{"id":13,"attributes":{"name":"fish.bundle","width":null,"height":null,
      "formats":null,"ext":".bundle","mime":"application/octet-stream","size":1024,"url":"/uploads/fish.bundle"}}})" +
         entryExtra + R"(}}],
    "meta":{"pagination":{"page":1,"pageSize":25,"pageCount":1,"total":1}}})";
}

TEST_F(CatalogueReaderTest, ReadsAFullEntryWithEmbeddedFileRecords) {
  const auto root = read(document());
  ASSERT_TRUE(root);
  EXPECT_TRUE(log.lines().empty());
  ASSERT_TRUE(root->data);
  ASSERT_EQ(root->data->size(), 1u);
  const GameEntity::Data& entry = root->data->front();
  EXPECT_EQ(entry.id, 7);
  // Every link on the way is optional, so the path is checked before the lines below dereference
  // it.
  ASSERT_TRUE(entry.attributes && entry.attributes->gg && entry.attributes->gg->data);
  const auto& a = *entry.attributes;
  EXPECT_EQ(a.Title, "Fish");
  EXPECT_EQ(a.assetName, "FishHero");
  EXPECT_EQ(a.gameid, "fish");
  EXPECT_EQ(a.publishDate, clock(2024, 3, 4, 12, 30));
  EXPECT_EQ(a.createdAt, clock(2024, 3, 1, 10));  // "Z" is UTC: 10:00 in the test's zone (CET)
  EXPECT_FALSE(a.updatedAt);

  const auto& hero = *a.gg->data->attributes;
  EXPECT_EQ(a.gg->data->id, 11);
  EXPECT_EQ(hero.width, 512);
  // Null in the file record reads as no height, which differs from a height of 0.
  EXPECT_FALSE(hero.height);
  EXPECT_EQ(hero.size, 88.25);
  EXPECT_EQ(hero.url, "/uploads/hero.png");
  // The caption has no fixed type and is kept as the JSON it was, nested list included.
  EXPECT_EQ(hero.caption, (nlohmann::json{{"x", {1, "two"}}}));
  EXPECT_EQ(hero.alternativeText, nlohmann::json(nullptr));
  const auto& thumb = *hero.formats->thumbnail;
  EXPECT_EQ(thumb.url, "/uploads/thumb_hero.png");
  EXPECT_EQ(thumb.width, 156);
  EXPECT_EQ(thumb.size, 12.5);
  EXPECT_EQ(hero.formats->small->width, 500);
  // The document has no medium key, so that rendition stays empty while its neighbours are filled.
  EXPECT_FALSE(hero.formats->medium);
  EXPECT_EQ(a.bg->data->attributes->formats->thumbnail->url, "/uploads/thumb_hero.png");

  const auto& package = *a.ggPrefabAssetBundle->data->attributes;
  EXPECT_EQ(package.url, "/uploads/fish.bundle");
  EXPECT_FALSE(package.formats);
  EXPECT_FALSE(package.width);

  EXPECT_EQ(root->meta->pagination->pageSize, 25);
  EXPECT_EQ(root->meta->pagination->total, 1);
}

TEST_F(CatalogueReaderTest, AbsentNullAndEmptyShapes) {
  auto root = read(R"({"data":[]})");
  ASSERT_TRUE(root);
  // An empty list is present but has no elements; the null list in the next read is absent
  // altogether. Callers have to test for the list before looking at its size.
  ASSERT_TRUE(root->data);
  EXPECT_TRUE(root->data->empty());
  EXPECT_FALSE(root->meta);

  root = read(R"({"data":null,"meta":null})");
  ASSERT_TRUE(root);
  EXPECT_FALSE(root->data);

  // Absent keys keep their defaults; null links and null dates read as "nothing".
  root = read(R"({"data":[{"attributes":{"gg":{"data":null},"bg":{},"publishDate":null,"Title":null}},{}]})");
  ASSERT_TRUE(root);
  ASSERT_EQ(root->data->size(), 2u);
  const auto& first = (*root->data)[0];
  EXPECT_EQ(first.id, 0);
  // Three shapes are told apart here: a link whose data is null and an empty link object both
  // exist without a record, while a key that is missing leaves no link at all.
  EXPECT_TRUE(first.attributes->gg);
  EXPECT_FALSE(first.attributes->gg->data);
  EXPECT_FALSE(first.attributes->bg->data);
  EXPECT_FALSE(first.attributes->ggPrefabAssetBundle);
  EXPECT_FALSE(first.attributes->publishDate);
  EXPECT_FALSE(first.attributes->Title);
  EXPECT_EQ(first.attributes->size, 0);
  // The second entry is an empty object. It still counts as an entry, just without attributes, so
  // nothing may be dereferenced there unchecked.
  EXPECT_FALSE((*root->data)[1].attributes);
}

TEST_F(CatalogueReaderTest, KeysMatchIgnoringCaseAndUnknownKeysAreSkipped) {
  // Holds nested lists, an object, a null and the largest unsigned 64-bit integer. Pasted in at
  // several depths, from the thumbnail out to the root, it shows that skipping consumes a whole
  // value and resumes at the right level.
  const std::string unknown = R"("extra":{"deep":[[{"x":null}],true,18446744073709551615,"s"]},"locale":"en")";
  const auto root = read(R"({"DATA":[{"ID":3,"attributes":{"title":"Lower","AssetName":"A",)" + unknown +
                         R"(,"gg":{"Data":{"attributes":{"formats":{"Thumbnail":{"URL":"/t.png",)" + unknown +
                         R"(}},)" + unknown + R"(}},)" + unknown + R"(}},)" + unknown + R"(}],)" + unknown +
                         R"(,"meta":{"pagination":{"PAGE":2,)" + unknown + R"(},)" + unknown + R"(}})");
  // On failure this prints the first log line, which says why the document was refused.
  ASSERT_TRUE(root) << (log.lines().empty() ? "" : log.lines()[0].text);
  ASSERT_TRUE(root->data && root->data->size() == 1 && root->data->front().attributes);
  ASSERT_TRUE(root->meta && root->meta->pagination);
  const auto& entry = root->data->front();
  EXPECT_EQ(entry.id, 3);
  EXPECT_EQ(entry.attributes->Title, "Lower");
  EXPECT_EQ(entry.attributes->assetName, "A");
  EXPECT_EQ(entry.attributes->gg->data->attributes->formats->thumbnail->url, "/t.png");
  EXPECT_EQ(root->meta->pagination->page, 2);
}

TEST_F(CatalogueReaderTest, DateTimes) {
  struct Case {
    const char* text;
    ClockValue expected;
  };
  // A time without a designator stays as written; the others go through UTC. For example
  // 10:00:00.5-0430 in July is 14:30 UTC and so 16:30 in summer time, and 23:30-01:00 on New
  // Year's Eve is 00:30 UTC, or 01:30 on 1 January. Digits beyond microseconds are cut off, not
  // rounded: .123456789 gives 123456.
  const Case cases[] = {
      {"2024-03-04", clock(2024, 3, 4)},
      {"2024-03-04T12:30", clock(2024, 3, 4, 12, 30)},
      {"2024-03-04T12:30:15", clock(2024, 3, 4, 12, 30, 15)},
      // "Z" is UTC: the local (CET/CEST) wall clock at that instant, as an offset would be.
      {"2024-03-04T12:30:15Z", clock(2024, 3, 4, 13, 30, 15)},
      {"2024-03-04T12:30:15.25Z", clock(2024, 3, 4, 13, 30, 15, 250000)},
      {"2024-07-04T23:30:15.250Z", clock(2024, 7, 5, 1, 30, 15, 250000)},  // summer time, the servers' form
      {"2024-03-04T12:30:15.123456789", clock(2024, 3, 4, 12, 30, 15, 123456)},
      // Offsets become the local (CET/CEST) wall clock at that instant.
      {"2024-01-15T10:00:00+03:00", clock(2024, 1, 15, 8)},
      {"2024-07-15T10:00:00.5-0430", clock(2024, 7, 15, 16, 30, 0, 500000)},
      {"2024-12-31T23:30:00-01:00", clock(2025, 1, 1, 1, 30)},
      {"2024-02-29T00:00:00+00:00", clock(2024, 2, 29, 1)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parseCatalogueDateTime(c.text), c.expected) << c.text;
  }
  // With the device's offset given (Moscow, New York), it is used instead of the zone's.
  const struct {
    const char* text;
    // In seconds, positive to the east. The third case crosses midnight twice over: 01:00+02:00 is
    // 23:00 UTC on the day before, and five hours less gives 18:00 on 3 March.
    int offset;
    ClockValue expected;
  } device[] = {
      {"2024-03-04T12:30:00.000Z", 3 * 3600, clock(2024, 3, 4, 15, 30)},
      {"2024-03-04T12:30:00Z", -5 * 3600, clock(2024, 3, 4, 7, 30)},
      {"2024-03-04T01:00:00+02:00", -5 * 3600, clock(2024, 3, 3, 18)},
      {"2024-03-04T12:30:00", -5 * 3600, clock(2024, 3, 4, 12, 30)},  // no designator: as written
  };
  for (const auto& c : device) EXPECT_EQ(parseCatalogueDateTime(c.text, c.offset), c.expected) << c.text << " " << c.offset;
  CatalogueReader moscow;
  // The offset set on the reader must reach dates inside a document: 12:30 UTC becomes 15:30,
  // where the test's zone would have given 13:30.
  moscow.setUtcOffset(3 * 3600);
  const auto inMoscow = moscow.read(R"({"data":[{"attributes":{"publishDate":"2024-03-04T12:30:00.000Z"}}]})", log);
  ASSERT_TRUE(inMoscow);
  EXPECT_EQ(inMoscow->data->front().attributes->publishDate, clock(2024, 3, 4, 15, 30));
  // Shape and range are both checked. 2023 has no 29 February, hour 24 and minute 60 do not exist,
  // an offset needs its minutes, and leftover text after a valid date spoils it.
  for (const char* bad : {"", "2024", "2024-3-4", "2023-02-29", "2024-13-01", "2024-03-04T24:00", "2024-03-04T12:60",
                          "2024-03-04T12", "2024-03-04T12:30:15.", "2024-03-04T12:30Zx", "2024-03-04T12:30+15:00",
                          "2024-03-04T12:30+01", "2024-03-04 junk", "yesterday", "0000-01-01"}) {
    EXPECT_FALSE(parseCatalogueDateTime(bad)) << bad;
  }

  const auto root = read(document());
  ASSERT_TRUE(root);
  // 10:00 UTC is 11:00 in the test's winter zone.
  EXPECT_EQ(root->data->front().attributes->publishedAt, clock(2024, 3, 2, 11));
  // The good publishDate earlier in the same entry does not save it: the repeated key is read as
  // well, and its bad value costs the entry.
  expectSkipped(document(R"(,"publishDate":"next week")"), "not a date-time: \"next week\" at attributes.publishDate");
  expectSkipped(document(R"(,"createdAt":1700000000)"), "expected a date-time");
}

TEST_F(CatalogueReaderTest, AnEntryThatCannotBeReadCostsThatEntryOnly) {
  // Null is "no value" for an optional width in a file record, but refused in a rendition.
  ASSERT_TRUE(read(document(R"(,"width":null)")));
  // The path in the message leads through the links to the exact field, so a bad value deep in a
  // file record can be found. The whole entry goes, not just the rendition.
  expectSkipped(document("", R"(,"width":null)"), "null in an integer field at attributes.gg.data.attributes.formats.thumbnail.width");

  // Each bad entry stands between two good ones; only it is left out, named by position.
  const struct {
    const char* entry;
    // The label grows with what was read before the failure: "entry 1 (id 4)" once the id is
    // known, "entry 1 \"Big\"" when there is a title but no id, and the bare position otherwise.
    const char* why;
  } entries[] = {
      {R"({"id":null})", "entry 1: null in an integer field at id"},
      {R"({"id":4,"attributes":{"size":null}})", "entry 1 (id 4): null in a number field at attributes.size"},
      {R"({"attributes":{"gg":[]}})", "expected an object or null at attributes.gg"},
      {R"({"attributes":{"gg":{"data":[{"id":1}]}}})", "expected an object or null at attributes.gg.data"},
      {R"(null)", "entry 1: list element is not an object"},
      {R"([1])", "entry 1: list element is not an object"},
      {R"({"attributes":{"Title":5}})", "expected text or null at attributes.Title"},
      {R"({"attributes":{"title":"Big","size":"big"}})", "entry 1 \"Big\": expected a number"},
      {R"({"id":true})", "expected an integer at id"},
  };
  for (const auto& c : entries) {
    log.clearLines();
    // The bad entry sits at position 1, counted from zero. Finding ids 1 and 3 on either side
    // shows that reading resumed cleanly at the next element.
    const auto root = read(std::string(R"({"data":[{"id":1},)") + c.entry + R"(,{"id":3}]})");
    ASSERT_TRUE(root) << c.entry;
    ASSERT_EQ(root->data->size(), 2u) << c.entry;
    EXPECT_EQ((*root->data)[0].id, 1);
    EXPECT_EQ((*root->data)[1].id, 3);
    ASSERT_EQ(log.lines().size(), 1u) << c.entry;
    EXPECT_NE(log.lines()[0].text.find(c.why), std::string::npos) << log.lines()[0].text;
  }

  // A hostile list of bad entries names the first twenty and counts the rest.
  std::string many = R"({"data":[)";
  for (int i = 0; i < 500; ++i) many += std::string(i ? "," : "") + R"({"id":null})";
  log.clearLines();
  ASSERT_TRUE(read(many + "]}"));
  // Twenty named entries plus one summary line; the summary counts the other 480 of the 500. The
  // bound keeps the log short however long the list is.
  EXPECT_EQ(log.lines().size(), 21u);
  EXPECT_TRUE(log.contains("480 more entries left out"));

  // Outside the entries, a value of the wrong kind still fails the document.
  const struct {
    std::string text;
    const char* why;
  } documents[] = {
      {R"({"meta":{"pagination":{"total":null}}})", "null in an integer field at meta.pagination.total"},
      {R"({"data":{"id":1}})", "expected a list at data"},
      {R"([{"data":[]}])", "not a JSON object"},
      {"null", "not a JSON object"},
  };
  // Nothing can be left out at this level without losing the document's structure, so each of
  // these yields an error and no model.
  for (const auto& c : documents) expectRejected(c.text, c.why);
}

TEST_F(CatalogueReaderTest, IntegerRangeAndHugeNumbers) {
  // Gives nothing both when the document is rejected and when its one entry is left out, so the
  // log count further down tells which kind of failure it was.
  auto id = [&](const std::string& value) -> std::optional<int32_t> {
    auto root = read(R"({"data":[{"id":)" + value + "}]}");
    if (!root || root->data->empty()) return std::nullopt;
    return root->data->front().id;
  };
  EXPECT_EQ(id("2147483647"), 2147483647);
  // Written as a subtraction because 2147483648 does not fit an int, so the smallest value cannot
  // be spelled as a plain negated int literal.
  EXPECT_EQ(id("-2147483648"), -2147483647 - 1);
  // A number with a fraction part or an exponent is fine as long as its value is whole and in
  // range: 1e3 gives 1000. Below, 1.5 fails for its fraction and 1e10 for its size.
  EXPECT_EQ(id("3.0"), 3);
  EXPECT_EQ(id("1e3"), 1000);
  log.clearLines();
  for (const char* bad : {"2147483648", "-2147483649", "18446744073709551615", "1.5", "1e10"}) {
    EXPECT_FALSE(id(bad)) << bad;
  }
  // One message for each of the five refused values, none of them wrapped round or clipped into
  // range.
  EXPECT_EQ(log.count("integer"), 5u);

  auto root = read(R"({"data":[{"attributes":{"size":1e308,"height":-0}}]})");
  ASSERT_TRUE(root);
  EXPECT_EQ(root->data->front().attributes->size, 1e308);
  // Numbers no 64-bit integer or double can hold fail the document even in skipped keys.
  expectRejected(R"({"data":[],"x":123456789012345678901234567890})", "not valid JSON");
  // A double reaches about 1.8e308, so 1e308 above is kept while 1e400 overflows. That is a fault
  // in the JSON text and not in one entry, so the whole document fails.
  expectRejected(R"({"data":[{"attributes":{"size":1e400}}]})", "not valid JSON");
}

TEST_F(CatalogueReaderTest, MalformedTextAndDeepNestingFailCleanly) {
  // Covers empty and cut-off text, content after the end, a trailing comma, a missing comma, a
  // byte that is not valid UTF-8 and a misspelt literal. None may yield a partly filled model.
  for (const std::string& bad : {std::string(""), std::string("not json"), std::string(R"({"data":[)"),
                                std::string(R"({"data":[]} trailing)"), std::string(R"({"data":[],})"),
                                std::string(R"({"data":[{"id":1 "x":2}]})"), std::string("{\"data\":\"\xff\"}"),
                                std::string(R"({"data":[],"x":tru})")}) {
    expectRejected(bad, "not valid JSON");
  }

  // Ten thousand lists under a key the model does not know: the depth bound has to hold for
  // skipped values too, and meeting it must end in an ordinary rejection.
  const std::string deep = R"({"data":[],"x":)" + std::string(10000, '[') + std::string(10000, ']') + "}";
  expectRejected(deep, "not valid JSON");
  // The same depth inside the caption, which is kept as untyped JSON, so this goes through the
  // code that builds values and not the code that skips them.
  const std::string deepObjects = [] {
    std::string s = R"({"data":[{"attributes":{"caption":)";
    for (int i = 0; i < 10000; ++i) s += R"({"a":)";
    s += "1" + std::string(10000, '}');
    return s + "}}]}";
  }();
  expectRejected(deepObjects, "not valid JSON");

  // Nesting within the bound is kept in an untyped field as written.
  const auto held = read(R"({"data":[{"attributes":{"caption":)" + std::string(50, '[') + "7" + std::string(50, ']') +
                         "}}]}");
  ASSERT_TRUE(held);
  const GameEntity::Any* inner = &*held->data->front().attributes->caption;
  // Steps through the fifty lists one at a time. at(0) throws on anything but a filled list, so a
  // lost level fails here, and the 7 at the end shows that none was added.
  for (int i = 0; i < 50; ++i) inner = &inner->at(0);
  EXPECT_EQ(*inner, 7);

  // A byte order mark before the document is tolerated.
  EXPECT_TRUE(read("\xEF\xBB\xBF{\"data\":[]}"));
}

TEST_F(CatalogueReaderTest, ReaderObjectReadsRepeatedly) {
  CatalogueReader reader;
  // The unfinished document comes first on purpose: a failed read must leave nothing behind in the
  // reader that would disturb the next one.
  EXPECT_FALSE(reader.read("{", log));
  const auto root = reader.read(document(), log);
  ASSERT_TRUE(root);
  EXPECT_EQ(root->data->front().attributes->assetName, "FishHero");
}

// Text values share blocks of the model's storage, and those inside linked records hold no
// reference of their own; whatever is taken out of the model must outlive it.
TEST_F(CatalogueReaderTest, TextCopiesOutliveTheModel) {
  auto root = read(document());
  ASSERT_TRUE(root);
  // Four ways of taking text out are tried: a copied Text, a conversion to std::string, a copy
  // through value(), and a moved optional.
  const GameEntity::Text name = *root->data->front().attributes->assetName;
  const std::optional<std::string> url = root->data->front().attributes->gg->data->attributes->url;
  const GameEntity::Text thumbnail = root->data->front().attributes->gg->data->attributes->formats->thumbnail->url.value();
  GameEntity::OptionalText movedOut = std::move(root->data->front().attributes->bg->data->attributes->url);
  // Frees the model before any comparison, so text that still pointed into its storage would be
  // read after being freed. A memory checker makes such a mistake plain, even if the bytes happen
  // to be intact.
  root.reset();
  EXPECT_EQ(name, "FishHero");
  EXPECT_EQ(url, "/uploads/hero.png");
  EXPECT_EQ(thumbnail, "/uploads/thumb_hero.png");
  EXPECT_EQ(movedOut, "/uploads/hero.png");
  EXPECT_EQ("\"" + name + "\"", "\"FishHero\"");

  // Linked records and whole entries taken out of the model keep their text, which spans many
  // blocks here, after the rest is freed.
  {
    std::string doc = R"({"data":[)";
    // Each url is a slash and 400 copies of one letter, chosen by the entry's position, so a value
    // that ends up in another's place is recognised by its content.
    for (int i = 0; i < 200; ++i)
      doc += std::string(i ? "," : "") + R"({"attributes":{"gg":{"data":{"attributes":{"url":"/)" +
             std::string(400, static_cast<char>('a' + i % 26)) + R"(","formats":{"small":{"name":"s)" +
             std::to_string(i) + R"("}}}}}}})";
    root = read(doc + "]}");
    ASSERT_TRUE(root);
    // The order matters: the record of entry 0 and then the last entry are moved out while the
    // list still holds them, and the list itself follows. The moved-from elements stay in it,
    // which is why its size is still 200.
    GameEntity::Owned<GameEntity::Data> first = std::move((*root->data)[0].attributes->gg->data);
    GameEntity::Data last = std::move(root->data->back());
    std::vector<GameEntity::Data> entries = std::move(*root->data);
    root.reset();
    EXPECT_EQ(first->attributes->url, "/" + std::string(400, 'a'));
    EXPECT_EQ(first->attributes->formats->small->name, "s0");
    EXPECT_EQ(last.attributes->gg->data->attributes->formats->small->name, "s199");
    ASSERT_EQ(entries.size(), 200u);
    // 100 % 26 is 22, so this url is made of the letter w.
    EXPECT_EQ(entries[100].attributes->gg->data->attributes->url, "/" + std::string(400, 'a' + 100 % 26));
    // Destroys the remaining entries while `last` is still held. Its url, made of the letter r
    // because 199 % 26 is 17, must not depend on any of them.
    entries.clear();
    EXPECT_EQ(last.attributes->gg->data->attributes->url, "/" + std::string(400, 'a' + 199 % 26));
  }

  // Long values span the store's blocks without overlapping one another.
  std::string doc = R"({"data":[)";
  // Lengths run from 0 in steps of 7 and wrap at 900: entry 128 has 896 characters and entry 129
  // has 3. Short and long values thus alternate with changing letters, and the empty title of
  // entry 0 must read back as empty text.
  for (int i = 0; i < 300; ++i)
    doc += std::string(i ? "," : "") + R"({"attributes":{"Title":")" + std::string(static_cast<size_t>(i * 7 % 900), 'a' + static_cast<char>(i % 26)) + R"("}})";
  root = read(doc + "]}");
  ASSERT_TRUE(root);
  // Compared after all the values are stored, so a later one written over an earlier one would be
  // noticed.
  for (int i = 0; i < 300; ++i)
    ASSERT_EQ((*root->data)[static_cast<size_t>(i)].attributes->Title,
              std::string(static_cast<size_t>(i * 7 % 900), 'a' + static_cast<char>(i % 26))) << i;
}

TEST(CatalogueAddress, PathsOnTheServerHttpsAnywhereHttpOnlyOnItsOrigin) {
  // This test stands outside the fixture, so it sets up its own quiet, capturing log.
  engine::Log log;
  log.setEcho(false);
  log.setCapture(true);
  const struct {
    const char* base;
    const char* address;
    const char* want;  // nullptr: refused with one warning
  } cases[] = {
      // Paths are appended to the base address as written.
      {"https://catalogue.example", "/uploads/a.png", "https://catalogue.example/uploads/a.png"},
      {"https://catalogue.example", "/", "https://catalogue.example/"},
      {"https://catalogue.example", "/a?b=c#d", "https://catalogue.example/a?b=c#d"},
      // Absolute https: any host, as written.
      {"http://127.0.0.1:8642", "https://cdn.example/uploads/x.png", "https://cdn.example/uploads/x.png"},
      {"http://127.0.0.1:8642", "HTTPS://CDN.example:8443/x.png?v=2", "HTTPS://CDN.example:8443/x.png?v=2"},
      {"http://127.0.0.1:8642", "https://[::1]:9/x", "https://[::1]:9/x"},
      // Absolute http: only the catalogue server's own scheme, host and port.
      {"http://127.0.0.1:8642", "http://127.0.0.1:8642/uploads/x.png", "http://127.0.0.1:8642/uploads/x.png"},
      {"http://Catalogue.Example", "http://catalogue.example:80/x", "http://catalogue.example:80/x"},
      {"http://127.0.0.1:8642", "http://127.0.0.1:8643/x", nullptr},
      {"http://127.0.0.1:8642", "http://cdn.example/x", nullptr},
      {"https://catalogue.example", "http://catalogue.example/x", nullptr},  // no downgrade
      // Other schemes, user info, odd hosts and ports.
      {"http://127.0.0.1", "ftp://127.0.0.1/x", nullptr},
      {"http://127.0.0.1", "file:///etc/passwd", nullptr},
      {"http://127.0.0.1", "javascript:alert(1)", nullptr},
      {"http://127.0.0.1", "https://user:pw@cdn.example/x", nullptr},
      {"http://127.0.0.1", "https://cdn.example@evil.example/x", nullptr},
      {"http://127.0.0.1", "https:///x", nullptr},
      {"http://127.0.0.1", "https://cdn.example:0/x", nullptr},
      {"http://127.0.0.1", "https://cdn.example:99999/x", nullptr},
      {"http://127.0.0.1", "https://cdn%2eexample/x", nullptr},
      {"http://127.0.0.1", "https://cdn.example\\@evil/x", nullptr},
      // Not a path, or spaces and control characters.
      {"https://catalogue.example", "", nullptr},
      {"https://catalogue.example", "uploads/a.png", nullptr},
      {"https://catalogue.example", "@elsewhere.example/x", nullptr},
      {"https://catalogue.example", "//other/x", nullptr},
      {"https://catalogue.example", "/\\other/x", nullptr},
      {"https://catalogue.example", ":8080/x", nullptr},
      {"https://catalogue.example", ".evil.example/x", nullptr},
      {"https://catalogue.example", "/a b", nullptr},
      {"https://catalogue.example", "/a\r\nHost: x", nullptr},
      {"https://catalogue.example", "https://cdn.example/a\tb", nullptr},
  };
  for (const auto& c : cases) {
    log.clearLines();
    const auto got = resolveCatalogueAddress(c.base, std::string(c.address), log);
    // An accepted address must come back exactly as expected and leave the log empty, so accepting
    // is silent.
    if (c.want) {
      EXPECT_EQ(got, std::string(c.want)) << c.address;
      EXPECT_TRUE(log.lines().empty()) << c.address;
      continue;
    }
    EXPECT_EQ(got, std::nullopt) << c.address;
    ASSERT_EQ(log.lines().size(), 1u) << c.address;
    EXPECT_EQ(log.lines()[0].level, engine::LogLevel::Warning);
    EXPECT_TRUE(log.contains("Catalogue address refused")) << c.address;
    // One of the refused addresses contains a line break. The warning must not carry it through
    // raw, or a catalogue value could forge extra log lines.
    EXPECT_EQ(log.lines()[0].text.find('\n'), std::string::npos);
  }
  log.clearLines();
  // No address at all is ordinary, as for a record without a file, and gives nothing without a
  // warning. The empty text in the table, by contrast, is refused with one.
  EXPECT_EQ(resolveCatalogueAddress("http://127.0.0.1", std::nullopt, log), std::nullopt);
  EXPECT_TRUE(log.lines().empty());
}

}  // namespace
