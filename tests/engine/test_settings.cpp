// The settings file: known keys are type-checked on load, whole numbers stay whole, and a
// misspelt key is matched to the declared one it was meant to be.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/Settings.h"
#include "tests/support/TestApp.h"

namespace {

// Checks how a settings object treats loaded files, values set from code and misspelt keys. Each
// test starts from a fresh object declaring one key of each of four types, so nothing carries over
// between cases. Loading throws on a wrongly typed value, while reading an unusable integer
// returns the caller's fallback.
engine::Settings declared() {
  engine::Settings s;
  s.declare("language", engine::SettingType::Text, "English");
  s.declare("randomSeed", engine::SettingType::Integer, 0);
  s.declare("adFillRate", engine::SettingType::Number, 0.9);
  s.declare("adInitFails", engine::SettingType::Flag, false);
  return s;
}

}  // namespace

TEST(Settings, KnownKeysMustHaveTheirTypes) {
  const std::string dir = testing_support::makeTempDir("pounceo-settings");
  const std::string path = dir + "/settings.json";
  const struct {
    const char* text;
    const char* refusedKey;  // nullptr: read
  } cases[] = {
      {R"({"randomSeed": 5})", nullptr},
      {R"({"randomSeed": -2147483648})", nullptr},
      {R"({"randomSeed": 1.5})", "randomSeed"},
      {R"({"randomSeed": 1.0})", "randomSeed"},
      {R"({"randomSeed": "5"})", "randomSeed"},
      {R"({"randomSeed": true})", "randomSeed"},
      {R"({"adFillRate": 1})", nullptr},
      {R"({"adFillRate": 0.5})", nullptr},
      {R"({"adFillRate": "0.5"})", "adFillRate"},
      {R"({"adInitFails": 0})", "adInitFails"},
      {R"({"language": 7})", "language"},
      {R"({"language": null})", "language"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // The temporary stream closes at the end of this statement, so the text is on disk before
    // loadFile opens it.
    std::ofstream(path, std::ios::trunc) << c.text;
    engine::Settings s = declared();
    if (!c.refusedKey) {
      EXPECT_NO_THROW(s.loadFile(path));
      continue;
    }
    try {
      s.loadFile(path);
      ADD_FAILURE() << "read";
    } catch (const engine::SettingsError& e) {
      const std::string what = e.what();
      EXPECT_NE(what.find(path), std::string::npos) << what;
      // The key is searched for with its quotes, so the message must name it as "randomSeed", not
      // merely contain the word.
      EXPECT_NE(what.find(std::string("\"") + c.refusedKey + "\""), std::string::npos) << what;
    }
  }

  // Up to 1 MB of text is read; a byte more is refused.
  for (const size_t size : {size_t{1} << 20, (size_t{1} << 20) + 1}) {
    const std::string doc = R"({"language": "Russian"})";
    // Trailing spaces are valid JSON, so only the size differs: the 23-byte document gets 1048553
    // spaces to reach exactly 1 MB.
    std::ofstream(path, std::ios::trunc) << doc << std::string(size - doc.size(), ' ');
    engine::Settings s = declared();
    if (size == size_t{1} << 20) {
      EXPECT_NO_THROW(s.loadFile(path));
      EXPECT_EQ(s.text("language"), "Russian");
    } else {
      EXPECT_THROW(s.loadFile(path), engine::SettingsError);
    }
  }
  std::filesystem::remove_all(dir);
}

TEST(Settings, ValuesReadBackAndOutOfRangeIntegersFallBack) {
  engine::Settings s = declared();
  // The fallback 9 differs from the declared 0, so each result shows which of the two was
  // returned.
  EXPECT_EQ(s.integer("randomSeed", 9), 0) << "the declared default";
  s.set("randomSeed", 2147483647);
  EXPECT_EQ(s.integer("randomSeed", 9), 2147483647);
  // One past the 32-bit maximum: set accepts it, and integer() then gives 9 rather than a wrapped
  // value.
  s.set("randomSeed", 2147483648LL);
  EXPECT_EQ(s.integer("randomSeed", 9), 9);
  s.set("randomSeed", -2147483649LL);
  EXPECT_EQ(s.integer("randomSeed", 9), 9);
  s.set("randomSeed", 1.5);
  EXPECT_EQ(s.integer("randomSeed", 9), 9);
  s.set("adFillRate", 1);
  EXPECT_DOUBLE_EQ(s.number("adFillRate", 0), 1.0);
}

TEST(Settings, AMisspeltKeyIsNamedWithTheKeyWithinTwoEdits) {
  const engine::Settings s = declared();
  // "lnguae" lacks an a and a g, two edits, and still matches; "lngua" also lacks the final e,
  // three edits, and yields an empty string.
  const struct {
    const char* typed;
    const char* meant;
  } cases[] = {{"languag", "language"}, {"Language", "language"}, {"randomseed", "randomSeed"},
               {"lanuage", "language"}, {"lnguae", "language"}, {"lngua", ""}, {"frobnicate", ""}};
  for (const auto& c : cases) EXPECT_EQ(s.closestKey(c.typed), c.meant) << c.typed;
}
