#include "server/Faults.h"

#include <zlib.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <memory>

#include "server/HttpServer.h"

namespace server {

namespace fs = std::filesystem;
using nlohmann::json;

json Faults::current(std::string* problem) {
  if (!file_) return json::object();
  std::lock_guard lock(mutex_);
  std::error_code ec;
  const auto stamp = fs::last_write_time(*file_, ec);
  if (ec) return faults_ = json::object();
  if (stamp == stamp_) return faults_;
  stamp_ = stamp;
  pageFailures_.clear();
  std::ifstream in(*file_, std::ios::binary);
  std::string text((std::istreambuf_iterator<char>(in)), {});
  json parsed = json::parse(text, nullptr, false);
  if (parsed.is_discarded() || !parsed.is_object()) {
    if (problem) *problem = "faults file " + file_->string() + " is not a JSON object; no faults";
    parsed = json::object();
  }
  return faults_ = std::move(parsed);
}

bool Faults::takePageFailure(const json& faults, const std::string& page) {
  const auto pages = faults.find("failPages");
  if (pages == faults.end() || !pages->is_object()) return false;
  const auto times = pages->find(page);
  if (times == pages->end() || !times->is_number_integer()) return false;
  std::lock_guard lock(mutex_);
  int& used = pageFailures_[page];
  if (used >= times->get<int>()) return false;
  ++used;
  return true;
}

bool Faults::listed(const json& faults, const char* key, const std::string& value) {
  const auto list = faults.find(key);
  if (list == faults.end() || !list->is_array()) return false;
  return std::any_of(list->begin(), list->end(), [&](const json& v) { return v.is_string() && v.get<std::string>() == value; });
}

namespace {

constexpr uint64_t kHostileBytes = uint64_t{1} << 30;

// An endless list of small entries, as far as `limit` bytes: never a complete document.
std::string entriesFrom(uint64_t offset, size_t max) {
  static const std::string unit = R"({"id":1,"attributes":{"Title":"Filler","assetName":"filler"}},)";
  std::string out;
  if (offset == 0) out = R"({"data":[)";
  while (out.size() + unit.size() <= max) out += unit;
  return out;
}

// A gzip stream of 1 GB of spaces inside a document, compressed as it is sent.
struct GzipBomb {
  z_stream z{};
  uint64_t fed = 0;
  bool finished = false;
  GzipBomb() { deflateInit2(&z, 9, Z_DEFLATED, 15 + 16, 9, Z_DEFAULT_STRATEGY); }
  ~GzipBomb() { deflateEnd(&z); }
  long next(char* out, size_t max) {
    if (finished) return 0;
    static const std::string spaces(1 << 20, ' ');
    z.next_out = reinterpret_cast<Bytef*>(out);
    z.avail_out = static_cast<uInt>(max);
    while (z.avail_out > 0 && !finished) {
      if (z.avail_in == 0) {
        if (fed < kHostileBytes) {
          const std::string* chunk = &spaces;
          static const std::string head = R"({"data":[)";
          if (fed == 0) chunk = &head;
          z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(chunk->data()));
          z.avail_in = static_cast<uInt>(chunk->size());
          fed += chunk->size();
        }
      }
      const int rc = deflate(&z, fed >= kHostileBytes && z.avail_in == 0 ? Z_FINISH : Z_NO_FLUSH);
      if (rc == Z_STREAM_END) finished = true;
      else if (rc != Z_OK && rc != Z_BUF_ERROR) return -1;
    }
    return static_cast<long>(max - z.avail_out);
  }
};

}  // namespace

bool Faults::hostileDocument(const std::string& kind, HttpResponse& res) {
  res.status = 200;
  res.contentType = "application/json";
  if (kind == "chunked") {
    res.produce = [](uint64_t offset, char* out, size_t max) -> long {
      if (offset >= kHostileBytes) return 0;
      const std::string part = entriesFrom(offset, max);
      std::memcpy(out, part.data(), part.size());
      return static_cast<long>(part.size());
    };
    return true;
  }
  if (kind == "gzip") {
    auto bomb = std::make_shared<GzipBomb>();
    res.setHeader("Content-Encoding", "gzip");
    res.produce = [bomb](uint64_t, char* out, size_t max) { return bomb->next(out, max); };
    return true;
  }
  if (kind == "strings") {
    json data = json::array();
    data.push_back({{"id", 1}, {"attributes", {{"Title", std::string(3u << 20, 'W')}, {"assetName", "huge"}}}});
    for (int i = 2; i <= 100; ++i)
      data.push_back({{"id", i}, {"attributes", {{"Title", "Game " + std::to_string(i)}, {"assetName", "g"}}}});
    res.body = json{{"data", data}}.dump();
    return true;
  }
  if (kind == "notJson") {
    res.body = "<html><body>Service temporarily unavailable</body></html>";
    res.contentType = "text/html";
    return true;
  }
  return false;
}

}  // namespace server
