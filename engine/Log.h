#pragma once
// Debug log: info, warning and error lines to stderr and to a log file, with an
// in-memory capture that tests read to assert on the system's own log texts.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace engine {

enum class LogLevel { Info, Warning, Error };

struct LogLine {
  LogLevel level;
  std::string text;
};

class Log {
 public:
  Log() = default;
  ~Log();
  Log(const Log&) = delete;
  Log& operator=(const Log&) = delete;

  void info(std::string_view text) { write(LogLevel::Info, text); }
  void warning(std::string_view text) { write(LogLevel::Warning, text); }
  void error(std::string_view text) { write(LogLevel::Error, text); }
  void write(LogLevel level, std::string_view text);

  // Appends every later line to this file (created if missing). False when it cannot be opened.
  bool openFile(const std::string& path);
  void setEcho(bool toStderr) { echo_ = toStderr; }
  void setMinEchoLevel(LogLevel level) { minEcho_ = level; }

  // Capture keeps every line in memory (tests).
  void setCapture(bool on) { capture_ = on; }
  const std::vector<LogLine>& lines() const { return lines_; }
  void clearLines() { lines_.clear(); }
  // True when a captured line contains the text (any level).
  bool contains(std::string_view text) const;
  size_t count(std::string_view text) const;

 private:
  std::FILE* file_ = nullptr;
  bool echo_ = true;
  bool capture_ = false;
  LogLevel minEcho_ = LogLevel::Info;
  std::vector<LogLine> lines_;
};

}  // namespace engine
