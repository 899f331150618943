/*
 * Drops lines below the minimum level, passes the rest to the current sink and, while capturing,
 * keeps copies to search. The standard sink counts its file's bytes itself, so it can rotate
 * before a line would pass the bound.
 */
#include "engine/Log.h"

#include <sys/stat.h>

#include <cstdio>

namespace engine {

const char* logLevelName(LogLevel level) {
  switch (level) {
    case LogLevel::Debug: return "debug";
    case LogLevel::Info: return "info";
    case LogLevel::Warning: return "warning";
    case LogLevel::Error: return "error";
  }
  return "?";
}

StandardLogSink::~StandardLogSink() {
  if (file_) std::fclose(file_);
}

bool StandardLogSink::openFile(const std::string& path, size_t rotateBytes) {
  if (file_) std::fclose(file_);
  path_ = path;
  rotateBytes_ = rotateBytes;
  file_ = std::fopen(path.c_str(), "a");
  struct stat st {};
  // An existing file is appended to, so its present size counts towards the bound.
  size_ = file_ && stat(path.c_str(), &st) == 0 ? static_cast<size_t>(st.st_size) : 0;
  return file_ != nullptr;
}

void StandardLogSink::rotate() {
  std::fclose(file_);
  const std::string older = path_ + ".1";
  std::rename(path_.c_str(), older.c_str());
  file_ = std::fopen(path_.c_str(), "w");
  size_ = 0;
}

void StandardLogSink::write(LogLevel level, std::string_view text) {
  const int n = static_cast<int>(text.size());
  if (echo_ && level >= minEcho_) std::fprintf(stderr, "[%s] %.*s\n", logLevelName(level), n, text.data());
  if (!file_) return;
  // The 4 is the two brackets, the space and the newline: a 10-character warning takes 7 + 4 + 10
  // = 21 bytes. With 90 bytes written and a bound of 100, it rotates first. An empty file is not
  // rotated, so a line longer than the bound still gets written.
  const size_t bytes = std::char_traits<char>::length(logLevelName(level)) + 4 + text.size();
  if (size_ > 0 && size_ + bytes > rotateBytes_) {
    rotate();
    if (!file_) return;
  }
  std::fprintf(file_, "[%s] %.*s\n", logLevelName(level), n, text.data());
  std::fflush(file_);
  size_ += bytes;
}

Log::Log() { setSink(nullptr); }

Log::~Log() = default;

void Log::setSink(std::unique_ptr<LogSink> sink) {
  if (sink) {
    // Cleared before the old sink is freed, so standardSink() cannot return a dangling pointer.
    standard_ = nullptr;
    sink_ = std::move(sink);
  } else {
    auto standard = std::make_unique<StandardLogSink>();
    standard_ = standard.get();
    sink_ = std::move(standard);
  }
}

void Log::write(LogLevel level, std::string_view text) {
  if (level < minLevel_) return;
  sink_->write(level, text);
  if (capture_) lines_.push_back({level, std::string(text)});
}

bool Log::contains(std::string_view text) const { return count(text) > 0; }

size_t Log::count(std::string_view text) const {
  size_t n = 0;
  for (const auto& l : lines_)
    if (l.text.find(text) != std::string::npos) ++n;
  return n;
}

}  // namespace engine
