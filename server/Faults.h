#pragma once
// Faults the server can be told to show, for testing clients on a bad network: a JSON file
// read again whenever it changes, so a test can switch faults on and off while it runs.
//
//   {"delaySeconds": 3,                    every catalogue document reply waits this long
//    "failPages": {"2": 1},                the document's page N (1: a request naming no page)
//                                           answers 500 this many times, then as usual
//    "trickle": ["/api/Pounceo", "/uploads/packages/a.pkg"],
//                                          replies to these paths go out one byte a second
//    "truncate": ["/uploads/packages/b.pkg"],
//                                          these files are announced whole, cut at half, closed
//    "missing": ["/uploads/images/c.png"], these answer 404
//    "nullWidth": ["Game 03"],             the entries of these titles give their hero
//                                           thumbnail "width": null
//    "hostile": "chunked" | "gzip" | "strings" | "notJson"}
//                                          the document is 1 GB sent chunked, a gzip bomb
//                                           (1 GB of text in about 1 MB), one entry with a 3 MB
//                                           title among 100 ordinary ones, or text that is no JSON
#include <filesystem>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace server {

struct HttpResponse;

class Faults {
 public:
  explicit Faults(std::optional<std::filesystem::path> file) : file_(std::move(file)) {}

  // The faults in force now; an unreadable file counts as none (and is reported once a change).
  nlohmann::json current(std::string* problem = nullptr);
  // True when the document's `page` is to fail now; counts the failure.
  bool takePageFailure(const nlohmann::json& faults, const std::string& page);
  static bool listed(const nlohmann::json& faults, const char* key, const std::string& value);
  // Fills `res` with the named hostile document; false for an unknown name.
  static bool hostileDocument(const std::string& kind, HttpResponse& res);

 private:
  std::optional<std::filesystem::path> file_;
  std::mutex mutex_;
  std::filesystem::file_time_type stamp_{};
  nlohmann::json faults_ = nlohmann::json::object();
  std::map<std::string, int> pageFailures_;  // by page, since the file last changed
};

}  // namespace server
