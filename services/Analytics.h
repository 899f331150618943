#pragma once
// The two analytics SDKs: the main one (activation, events with optional JSON parameters, ad
// revenue) and the second one (plain events). Desktop builds append each report as one JSON line
// to events.jsonl; tests use the recording doubles, which share one ordered journal.
#include <cstddef>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <vector>

namespace engine {
class Log;
}

namespace services {

struct AnalyticsSettings {
  std::string apiKey;
  bool firstActivationAsUpdate = false;
  int sessionTimeoutSeconds = 300;
  std::string appVersion;
  bool crashReporting = true;
  bool dataSending = true;
  bool locationTracking = false;
};

struct AdRevenueRecord {
  double amount = 0;
  std::string currency;
  std::string adNetwork;
  std::string adUnit;
  std::string placement;
  std::string precision;
};

class AnalyticsSdk {
 public:
  virtual ~AnalyticsSdk();
  virtual void activate(const AnalyticsSettings& settings) = 0;
  virtual void reportEvent(const std::string& name) = 0;
  virtual void reportEvent(const std::string& name, const std::string& paramsJson) = 0;
  virtual void reportAdRevenue(const AdRevenueRecord& record) = 0;
};

class SecondAnalyticsSdk {
 public:
  virtual ~SecondAnalyticsSdk();
  virtual void logEvent(const std::string& name) = 0;
};

// The "sdk" field of a report.
inline constexpr std::string_view kAnalyticsSdkName = "analytics";
inline constexpr std::string_view kSecondSdkName = "second";

// Appends one JSON line per report to a file that several writers may share. Each line goes out in
// one append, so lines from different writers keep their call order. Failures are swallowed; the
// first one is logged as a warning when a log is given.
class EventsFileWriter {
 public:
  EventsFileWriter(std::string path, engine::Log* log);
  ~EventsFileWriter();
  EventsFileWriter(const EventsFileWriter&) = delete;
  EventsFileWriter& operator=(const EventsFileWriter&) = delete;

  // paramsJson must be valid JSON text: the report's parameters, "null" when it has none.
  void append(std::string_view sdk, const std::string& name, const std::string& paramsJson);
  const std::string& path() const { return path_; }

 private:
  void failed(const std::string& what);

  std::string path_;
  engine::Log* log_;
  int fd_ = -1;
  bool warned_ = false;
};

class FileAnalyticsSdk : public AnalyticsSdk {
 public:
  explicit FileAnalyticsSdk(std::string eventsPath, engine::Log* log = nullptr);
  void activate(const AnalyticsSettings& settings) override;
  void reportEvent(const std::string& name) override;
  void reportEvent(const std::string& name, const std::string& paramsJson) override;
  void reportAdRevenue(const AdRevenueRecord& record) override;
  bool activated() const { return activated_; }

 private:
  EventsFileWriter writer_;
  bool activated_ = false;
};

class FileSecondAnalyticsSdk : public SecondAnalyticsSdk {
 public:
  explicit FileSecondAnalyticsSdk(std::string eventsPath, engine::Log* log = nullptr);
  void logEvent(const std::string& name) override;

 private:
  EventsFileWriter writer_;
};

// Every report of both recording doubles, in call order.
class AnalyticsJournal {
 public:
  struct Event {
    std::string sdk;     // kAnalyticsSdkName or kSecondSdkName
    std::string name;
    std::string params;  // the parameter text as given; empty when the event has none
    bool operator==(const Event&) const = default;
  };

  std::vector<Event> events;
  std::vector<AnalyticsSettings> activations;
  std::vector<AdRevenueRecord> revenues;
  // How many events had been recorded when the main SDK was first activated (unset: never).
  std::optional<size_t> eventsBeforeActivation;

  // Event names in order, of both SDKs or of one.
  std::vector<std::string> names() const;
  std::vector<std::string> names(std::string_view sdk) const;
  size_t count(std::string_view name) const;
  bool contains(std::string_view name) const { return count(name) > 0; }
  // The parameter text of the last event with this name; nullopt when none was reported.
  std::optional<std::string> lastParams(std::string_view name) const;
  void clear();
};

std::ostream& operator<<(std::ostream& out, const AnalyticsJournal::Event& event);

class RecordingAnalyticsSdk : public AnalyticsSdk {
 public:
  explicit RecordingAnalyticsSdk(AnalyticsJournal& journal) : journal_(journal) {}
  void activate(const AnalyticsSettings& settings) override;
  void reportEvent(const std::string& name) override;
  void reportEvent(const std::string& name, const std::string& paramsJson) override;
  void reportAdRevenue(const AdRevenueRecord& record) override;
  AnalyticsJournal& journal() { return journal_; }

 private:
  AnalyticsJournal& journal_;
};

class RecordingSecondAnalyticsSdk : public SecondAnalyticsSdk {
 public:
  explicit RecordingSecondAnalyticsSdk(AnalyticsJournal& journal) : journal_(journal) {}
  void logEvent(const std::string& name) override;
  AnalyticsJournal& journal() { return journal_; }

 private:
  AnalyticsJournal& journal_;
};

}  // namespace services
