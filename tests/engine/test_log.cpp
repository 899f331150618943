// The log: one sink, a bounded file, debug lines off unless asked for.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "engine/Log.h"
#include "tests/support/TestApp.h"

namespace fs = std::filesystem;

namespace {
std::string readAll(const fs::path& p) {
  std::ifstream in(p);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}
}  // namespace

// Past the size the file moves to NAME.1 (replacing the older one) and a new one starts; a
// reopened log keeps counting from what the file already holds.
TEST(Log, FileRotatesKeepingOneOlderFile) {
  const fs::path dir = testing_support::makeTempDir("pounceo-log");
  const fs::path file = dir / "pounceo.log";
  {
    engine::Log log;
    log.setEcho(false);
    ASSERT_TRUE(log.standardSink()->openFile(file.string(), 1000));
    for (int i = 0; i < 100; ++i) log.info("line " + std::to_string(i) + std::string(30, '.'));
  }
  EXPECT_LE(fs::file_size(file), 1000u);
  EXPECT_LE(fs::file_size(dir / "pounceo.log.1"), 1000u);
  EXPECT_FALSE(fs::exists(dir / "pounceo.log.2"));
  EXPECT_NE(readAll(file).find("[info] line 99."), std::string::npos) << "the newest line is in the current file";
  EXPECT_EQ(readAll(dir / "pounceo.log.1").find("line 99."), std::string::npos);
  {
    engine::Log log;
    log.setEcho(false);
    ASSERT_TRUE(log.standardSink()->openFile(file.string(), 1000));
    const auto before = fs::file_size(file);
    for (int i = 0; i < 30 && fs::file_size(file) >= before; ++i) log.info(std::string(40, 'x'));
    EXPECT_LT(fs::file_size(file), before) << "a reopened file rotates at the same size";
  }
  fs::remove_all(dir);
}

// Debug lines reach nothing by default; a replacing sink gets every line that passes the level.
TEST(Log, DebugLinesOffByDefaultAndSinkReplaceable) {
  struct Collect : engine::LogSink {
    std::vector<std::string>* out;
    explicit Collect(std::vector<std::string>* o) : out(o) {}
    void write(engine::LogLevel level, std::string_view text) override {
      out->push_back(std::string(engine::logLevelName(level)) + ":" + std::string(text));
    }
  };
  std::vector<std::string> got;
  engine::Log log;
  log.setCapture(true);
  log.setSink(std::make_unique<Collect>(&got));
  EXPECT_EQ(log.standardSink(), nullptr);
  log.debug("Vibrate");
  log.warning("careful");
  log.setMinLevel(engine::LogLevel::Debug);
  log.debug("now shown");
  EXPECT_EQ(got, (std::vector<std::string>{"warning:careful", "debug:now shown"}));
  EXPECT_FALSE(log.contains("Vibrate"));
}
