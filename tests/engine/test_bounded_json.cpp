// The bounded JSON reader the game's clients and the server share.
#include <gtest/gtest.h>

#include <string>

#include "engine/BoundedJson.h"

using engine::kMaxJsonDepth;
using engine::parseBoundedJson;

namespace {

std::string nested(int depth) { return std::string(depth, '[') + std::string(depth, ']'); }

}  // namespace

TEST(BoundedJson, NestingIsBoundedOutsideStringsOnly) {
  const struct {
    const char* what;
    std::string text;
    bool reads;
  } cases[] = {
      {"at the bound", nested(kMaxJsonDepth), true},
      {"one past the bound", nested(kMaxJsonDepth + 1), false},
      {"objects past the bound", std::string(kMaxJsonDepth + 1, '{') + "}", false},
      {"far past the bound", nested(100000), false},
      {"brackets inside a string", R"({"a": "[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["})", true},
      // An escaped quote does not end the string, so the brackets after it stay inside it.
      {"an escaped quote", R"(["\"[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[[["])", true},
      // An escaped backslash does end before the quote, so what follows counts.
      {"an escaped backslash", R"(["\\", )" + nested(kMaxJsonDepth) + "]", false},
  };
  for (const auto& c : cases) {
    std::string error;
    const auto doc = parseBoundedJson(c.text, &error);
    EXPECT_EQ(doc.has_value(), c.reads) << c.what;
    if (!c.reads) {
      EXPECT_NE(error.find("nesting deeper than 32"), std::string::npos) << c.what << ": " << error;
    }
  }
  EXPECT_TRUE(parseBoundedJson(nested(3), nullptr, 3));
  EXPECT_FALSE(parseBoundedJson(nested(4), nullptr, 3));
}

TEST(BoundedJson, MalformedTextIsRefusedWithAReason) {
  for (const char* text : {"", "{", R"({"a":})", "[1,]", "1e400", "\"\xff\"", "{} {}"}) {
    std::string error;
    EXPECT_FALSE(parseBoundedJson(text, &error)) << text;
    EXPECT_EQ(error.rfind("not valid JSON: ", 0), 0u) << text << ": " << error;
    EXPECT_FALSE(parseBoundedJson<nlohmann::ordered_json>(text)) << text;
  }
}

TEST(BoundedJson, OrderedDocumentsKeepMembersInOrderAndDumpsNeverThrow) {
  const auto doc = parseBoundedJson<nlohmann::ordered_json>(R"({"b":1,"a":[true,null]})");
  ASSERT_TRUE(doc);
  EXPECT_EQ(engine::dumpJson(*doc), R"({"b":1,"a":[true,null]})");
  EXPECT_EQ(engine::dumpJson(*parseBoundedJson(R"({"b":1,"a":2})")), R"({"a":2,"b":1})");
  // Invalid UTF-8 put in by a caller is replaced on output.
  EXPECT_EQ(engine::dumpJson(nlohmann::json("a\xff")), "\"a\xEF\xBF\xBD\"");
}
