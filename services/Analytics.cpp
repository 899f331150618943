/*
 * Turns analytics reports into JSON lines on disk, or keeps them in memory for tests. A
 * file-backed SDK builds the parameters as one compact JSON text and hands it to its own
 * EventsFileWriter, which adds time, SDK and name and appends the line. Two SDKs given one path
 * share no descriptor, only the file opened for appending. The recording doubles push into a
 * journal they hold by reference, which must outlive them.
 */
#include "services/Analytics.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <nlohmann/json.hpp>

#include "engine/Log.h"

namespace services {

namespace {

using Json = nlohmann::ordered_json;

// Parameter texts are small flat objects; anything nested deeper is kept as plain text.
constexpr int kMaxParamsDepth = 32;
// Only this tail of the API key is written, and only for keys long enough that it gives little away.
constexpr size_t kKeyTailLength = 4;
// A key of 16 characters shows its last 4; one of 15 shows only that it is set.
constexpr size_t kMinKeyLengthForTail = 16;

// Indent -1 puts the value on a single line, which the one-record-per-line file depends on.
// Invalid UTF-8 is swapped for the replacement character; the default handler would throw out of a
// report.
std::string dumpCompact(const Json& j) { return j.dump(-1, ' ', false, Json::error_handler_t::replace); }

std::string utcNow() {
  auto now = std::chrono::system_clock::now();
  std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm tm{};
  gmtime_r(&seconds, &tm);
  char buf[40];
  size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%dT%H:%M:%S", &tm);
  std::snprintf(buf + n, sizeof buf - n, ".%03dZ", static_cast<int>(ms));
  return buf;
}

// The parameter text as JSON when it parses within the depth bound, else the text itself.
Json paramsValue(const std::string& text) {
  int maxDepth = 0;
  // The outermost value is at depth 0, so {"a":1} reaches depth 1. Returning false drops only the
  // element at hand and the parse goes on, so the deepest level seen is kept for the check below;
  // without it a text with its deep part cut out would pass as whole.
  auto track = [&](int depth, Json::parse_event_t, Json&) {
    if (depth > maxDepth) maxDepth = depth;
    return depth <= kMaxParamsDepth;
  };
  Json parsed = Json::parse(text, track, false);
  if (parsed.is_discarded() || maxDepth > kMaxParamsDepth) return Json(text);
  return parsed;
}

Json settingsJson(const AnalyticsSettings& s) {
  Json j;
  j["apiKeySet"] = !s.apiKey.empty();
  if (s.apiKey.size() >= kMinKeyLengthForTail) j["apiKeyTail"] = s.apiKey.substr(s.apiKey.size() - kKeyTailLength);
  j["firstActivationAsUpdate"] = s.firstActivationAsUpdate;
  j["sessionTimeoutSeconds"] = s.sessionTimeoutSeconds;
  j["appVersion"] = s.appVersion;
  j["crashReporting"] = s.crashReporting;
  j["dataSending"] = s.dataSending;
  j["locationTracking"] = s.locationTracking;
  return j;
}

Json revenueJson(const AdRevenueRecord& r) {
  Json j;
  j["amount"] = r.amount;  // NaN and infinities become null
  j["currency"] = r.currency;
  j["adNetwork"] = r.adNetwork;
  j["adUnit"] = r.adUnit;
  j["placement"] = r.placement;
  j["precision"] = r.precision;
  return j;
}

}  // namespace

AnalyticsSdk::~AnalyticsSdk() = default;
SecondAnalyticsSdk::~SecondAnalyticsSdk() = default;

// ---- events.jsonl ----

EventsFileWriter::EventsFileWriter(std::string path, engine::Log* log) : path_(std::move(path)), log_(log) {}

EventsFileWriter::~EventsFileWriter() {
  if (fd_ >= 0) ::close(fd_);
}

void EventsFileWriter::append(std::string_view sdk, const std::string& name, const std::string& paramsJson) {
  // The parameters are JSON text already; the other fields are escaped here.
  std::string text = "{\"time\":" + dumpCompact(Json(utcNow())) + ",\"sdk\":" + dumpCompact(Json(std::string(sdk))) +
                     ",\"name\":" + dumpCompact(Json(name)) + ",\"params\":" + paramsJson + "}\n";

  // Opened by the first report, so a writer that is never used creates no file. After a failed
  // open fd_ stays -1 and the next report tries again.
  if (fd_ < 0) {
    fd_ = ::open(path_.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
    if (fd_ < 0) return failed(std::strerror(errno));
  }
  // One write per line: with O_APPEND each line lands whole at the end, after every earlier one.
  size_t done = 0;
  while (done < text.size()) {
    ssize_t n = ::write(fd_, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // Taken before close, which may change errno. A result of 0 sets no errno, so it gets its
      // own text.
      std::string why = n < 0 ? std::strerror(errno) : "nothing written";
      ::close(fd_);
      fd_ = -1;  // reopen on the next report
      return failed(why);
    }
    done += static_cast<size_t>(n);
  }
}

void EventsFileWriter::failed(const std::string& what) {
  // warned_ is never cleared, so a writer warns at most once, even if writing works again in
  // between; two writers on one path can each warn.
  if (warned_ || !log_) return;
  warned_ = true;
  log_->warning("Analytics: cannot write events to " + path_ + " (" + what + "); reports are being dropped");
}

// ---- desktop SDKs ----

FileAnalyticsSdk::FileAnalyticsSdk(std::string eventsPath, engine::Log* log) : writer_(std::move(eventsPath), log) {}

void FileAnalyticsSdk::activate(const AnalyticsSettings& settings) {
  activated_ = true;
  writer_.append(kAnalyticsSdkName, "activate", dumpCompact(settingsJson(settings)));
}

// Reports made before activation are written as they come: nothing is dropped.
void FileAnalyticsSdk::reportEvent(const std::string& name) { writer_.append(kAnalyticsSdkName, name, "null"); }

void FileAnalyticsSdk::reportEvent(const std::string& name, const std::string& paramsJson) {
  // Parsed and dumped again rather than pasted in, so that the line stays valid JSON: { "a" : 1 }
  // becomes {"a":1}, and a bare word such as oops becomes the string "oops".
  writer_.append(kAnalyticsSdkName, name, dumpCompact(paramsValue(paramsJson)));
}

void FileAnalyticsSdk::reportAdRevenue(const AdRevenueRecord& record) {
  writer_.append(kAnalyticsSdkName, "ad_revenue", dumpCompact(revenueJson(record)));
}

FileSecondAnalyticsSdk::FileSecondAnalyticsSdk(std::string eventsPath, engine::Log* log)
    : writer_(std::move(eventsPath), log) {}

void FileSecondAnalyticsSdk::logEvent(const std::string& name) { writer_.append(kSecondSdkName, name, "null"); }

// ---- recording doubles ----

std::vector<std::string> AnalyticsJournal::names() const {
  std::vector<std::string> out;
  for (const auto& e : events) out.push_back(e.name);
  return out;
}

std::vector<std::string> AnalyticsJournal::names(std::string_view sdk) const {
  std::vector<std::string> out;
  for (const auto& e : events)
    if (e.sdk == sdk) out.push_back(e.name);
  return out;
}

size_t AnalyticsJournal::count(std::string_view name) const {
  size_t n = 0;
  for (const auto& e : events)
    if (e.name == name) ++n;
  return n;
}

std::optional<std::string> AnalyticsJournal::lastParams(std::string_view name) const {
  // Searched from the back, so the latest report wins. A report without parameters gives an empty
  // string, not nullopt.
  for (auto it = events.rbegin(); it != events.rend(); ++it)
    if (it->name == name) return it->params;
  return std::nullopt;
}

void AnalyticsJournal::clear() {
  events.clear();
  activations.clear();
  revenues.clear();
  eventsBeforeActivation.reset();
}

std::ostream& operator<<(std::ostream& out, const AnalyticsJournal::Event& event) {
  out << event.sdk << ": " << event.name;
  if (!event.params.empty()) out << ' ' << event.params;
  return out;
}

void RecordingAnalyticsSdk::activate(const AnalyticsSettings& settings) {
  // Set by the first activation only: with two events in the journal it becomes 2, and later
  // activations leave it. Events of the second SDK count too.
  if (!journal_.eventsBeforeActivation) journal_.eventsBeforeActivation = journal_.events.size();
  journal_.activations.push_back(settings);
}

void RecordingAnalyticsSdk::reportEvent(const std::string& name) {
  journal_.events.push_back({std::string(kAnalyticsSdkName), name, ""});
}

void RecordingAnalyticsSdk::reportEvent(const std::string& name, const std::string& paramsJson) {
  journal_.events.push_back({std::string(kAnalyticsSdkName), name, paramsJson});
}

// Goes to a list of its own, so names() and count() don't see it, whereas the file SDK writes an
// event named ad_revenue.
void RecordingAnalyticsSdk::reportAdRevenue(const AdRevenueRecord& record) { journal_.revenues.push_back(record); }

void RecordingSecondAnalyticsSdk::logEvent(const std::string& name) {
  journal_.events.push_back({std::string(kSecondSdkName), name, ""});
}

}  // namespace services
