#pragma once
// Debug log: debug, info, warning and error lines handed to one sink. The standard sink writes
// to stderr and to a log file that rotates at a size, keeping one older file; a platform logger
// (Android's) replaces it. An in-memory capture lets tests assert on the system's own log texts.
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Debug, Info, Warning, Error };

const char* logLevelName(LogLevel level);

struct LogLine {
  LogLevel level;
  std::string text;
};

// Where log lines go.
class LogSink {
 public:
  virtual ~LogSink() = default;
  virtual void write(LogLevel level, std::string_view text) = 0;
};

// stderr from a level on, and a file. Once the file would pass `rotateBytes`, it becomes
// NAME.1 (replacing an older one) and a fresh file starts: the log never holds more than two.
class StandardLogSink : public LogSink {
 public:
  static constexpr size_t kRotateBytes = 1 << 20;
  ~StandardLogSink() override;
  bool openFile(const std::string& path, size_t rotateBytes = kRotateBytes);
  void setEcho(bool toStderr) { echo_ = toStderr; }
  void setMinEchoLevel(LogLevel level) { minEcho_ = level; }
  void write(LogLevel level, std::string_view text) override;

 private:
  void rotate();
  std::FILE* file_ = nullptr;
  std::string path_;
  size_t size_ = 0, rotateBytes_ = kRotateBytes;
  bool echo_ = true;
  LogLevel minEcho_ = LogLevel::Info;
};

class Log {
 public:
  Log();
  ~Log();
  Log(const Log&) = delete;
  Log& operator=(const Log&) = delete;

  void debug(std::string_view text) { write(LogLevel::Debug, text); }
  void info(std::string_view text) { write(LogLevel::Info, text); }
  void warning(std::string_view text) { write(LogLevel::Warning, text); }
  void error(std::string_view text) { write(LogLevel::Error, text); }
  void write(LogLevel level, std::string_view text);

  // Lines below this level are dropped (default Info: debug lines are off).
  void setMinLevel(LogLevel level) { minLevel_ = level; }
  bool enabled(LogLevel level) const { return level >= minLevel_; }

  // Replaces the standard sink (a platform logger); nullptr restores a fresh standard one.
  void setSink(std::unique_ptr<LogSink> sink);
  // The standard sink, or nullptr when another one replaced it.
  StandardLogSink* standardSink() { return standard_; }

  // The standard sink's settings; no effect once the sink was replaced.
  // Appends every later line to this file (created if missing). False when it cannot be opened.
  bool openFile(const std::string& path) { return standard_ && standard_->openFile(path); }
  void setEcho(bool toStderr) {
    if (standard_) standard_->setEcho(toStderr);
  }
  void setMinEchoLevel(LogLevel level) {
    if (standard_) standard_->setMinEchoLevel(level);
  }

  // Capture keeps every line that reaches the sink in memory (tests).
  void setCapture(bool on) { capture_ = on; }
  const std::vector<LogLine>& lines() const { return lines_; }
  void clearLines() { lines_.clear(); }
  // True when a captured line contains the text (any level).
  bool contains(std::string_view text) const;
  size_t count(std::string_view text) const;

 private:
  std::unique_ptr<LogSink> sink_;
  StandardLogSink* standard_ = nullptr;
  LogLevel minLevel_ = LogLevel::Info;
  bool capture_ = false;
  std::vector<LogLine> lines_;
};

}  // namespace engine
