/*
 * Stores downloaded asset packages on disk and hands each fetch a Package of its own. fetch()
 * joins a running download of the same key, opens a stored file, or starts a download; step() then
 * drops downloads nobody waits for and completes finished ones through finish(). A PackageFetch
 * and its Download meet in a shared State, held strongly by the fetch and weakly by the download.
 * Once step() sees that every State has expired, it cancels the download. Data goes to a ".part"
 * file first and gets its ".pkg" name after it has opened as a package.
 */
#include "engine/PackageCache.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <system_error>
#include <vector>

#include "engine/Http.h"
#include "engine/Log.h"
#include "engine/Zip.h"

namespace fs = std::filesystem;

namespace engine {

namespace {

constexpr const char* kPackageSuffix = ".pkg";
constexpr const char* kTempSuffix = ".part";
// A temporary file untouched this long belongs to no running download.
constexpr auto kStaleTempAge = std::chrono::hours(1);

bool endsWith(const std::string& s, const std::string& suffix) {
  // The size test must come first: for a shorter string the unsigned subtraction would wrap and
  // compare() would throw.
  return s.size() >= suffix.size() && s.compare(s.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Only plain web addresses reach the HTTP client: no other scheme, no control characters.
bool acceptableAddress(const std::string& address) {
  auto lower = [&](size_t n) {
    std::string s = address.substr(0, n);
    for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
  };
  if (lower(7) != "http://" && lower(8) != "https://") return false;
  // Reading bytes as unsigned lets those from 0x80 up pass; as negative chars they would fall
  // under the 0x20 test. Spaces are refused too.
  for (unsigned char c : address)
    if (c <= 0x20 || c == 0x7f) return false;
  return true;
}

// Flushes a finished download to disk so the rename never publishes a file whose data is lost
// to a power cut.
void syncFile(const std::string& path) {
  int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return;
  ::fsync(fd);
  ::close(fd);
}

void removeQuietly(const std::string& path) {
  // The error_code overload does not throw, and a file that is already gone is no error, so
  // callers need not know whether the file was ever created.
  std::error_code ec;
  fs::remove(path, ec);
}

}  // namespace

struct PackageFetch::State {
  bool done = false;
  bool fromCache = false;
  std::unique_ptr<Package> package;
  std::string error;
  // Stays Success unless a failure sets it, so cache hits and downloads that arrive but do not
  // open both report Success.
  HttpResult result = HttpResult::Success;
  // Typed as void because Download is a private type of PackageCache.
  std::shared_ptr<const void> download;  // keeps the download alive while this fetch waits
  const HttpRequest* request = nullptr;  // for progress, valid while `download` is held
};

struct PackageCache::Download {
  std::string address;
  std::string fileName;
  std::string tempPath;
  uint64_t generation = 0;
  std::unique_ptr<HttpRequest> request;
  // Weak on purpose: a State holds its Download strongly, so strong pointers both ways would keep
  // both alive and step() would never see an abandoned download.
  std::vector<std::weak_ptr<PackageFetch::State>> waiters;
};

// ---- PackageFetch ----

PackageFetch::~PackageFetch() = default;
bool PackageFetch::done() const { return state_->done; }
std::unique_ptr<Package> PackageFetch::takePackage() { return std::move(state_->package); }
const std::string& PackageFetch::error() const { return state_->error; }
HttpResult PackageFetch::downloadResult() const { return state_->result; }
bool PackageFetch::servedFromCache() const { return state_->fromCache; }
float PackageFetch::progress() const {
  // A failed fetch reports 1 as well; done() and error() tell the outcome.
  if (state_->done) return 1.0f;
  return state_->request ? state_->request->progress() : 0.0f;
}

// ---- PackageCache ----

PackageCache::PackageCache(std::string folder, HttpClient& http, Log& log)
    : folder_(std::move(folder)), http_(http), log_(log) {
  std::error_code ec;
  fs::create_directories(folder_, ec);
  // This test decides, not the result of create_directories(). On failure ready_ stays false:
  // fetch() then fails at once, isCached() and clear() return false and occupiedBytes() returns 0.
  if (!fs::is_directory(folder_, ec)) {
    log_.error("The package cache folder cannot be set up: " + folder_);
    return;
  }
  ready_ = true;
  const auto now = fs::file_time_type::clock::now();
  for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    // Kept apart from ec, which ends the loop: trouble with one file must not stop the sweep.
    std::error_code ignored;
    if (endsWith(name, kTempSuffix) && it->is_regular_file(ignored) &&
        now - it->last_write_time(ignored) > kStaleTempAge)
      fs::remove(it->path(), ignored);
  }
}

PackageCache::~PackageCache() {
  for (auto& [name, d] : downloads_) {
    d->request.reset();
    removeQuietly(d->tempPath);
    for (auto& w : d->waiters) {
      // Fetches may outlive the cache. Marking them done ends their owners' wait, and the raw
      // request pointer is cleared because its request has just been destroyed.
      if (auto s = w.lock()) {
        s->done = true;
        s->error = "The package download was cancelled";
        s->result = HttpResult::ConnectionError;
        s->request = nullptr;
        s->download.reset();
      }
    }
  }
  finishZipLoad();  // a download or a listed package may have started it
}

std::string PackageCache::fileNameFor(const std::string& address, int version) {
  // The newline keeps address and version apart: without it "a1" with version 2 and "a" with
  // version 12 would both give "a12". fetch() refuses addresses that contain a newline.
  const std::string key = address + "\n" + std::to_string(version);
  // Changing the key, these constants or the order of the steps gives every package a new name, so
  // files already stored would no longer be found.
  uint64_t h = 14695981039346656037ull;
  for (unsigned char c : key) {
    h ^= c;
    h *= 1099511628211ull;
  }
  char hex[17];
  // Zero padding fixes the length: a hash of 0x1f gives "000000000000001f", 16 digits plus the
  // terminator in hex[17].
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  return std::string(hex) + kPackageSuffix;
}

std::string PackageCache::pathOf(const std::string& fileName) const { return (fs::path(folder_) / fileName).string(); }

bool PackageCache::isCached(const std::string& address, int version) const {
  // Looks only for the file and does not open it, so fetch() may still find it damaged and
  // download it again.
  if (!ready_) return false;
  std::error_code ec;
  return fs::is_regular_file(pathOf(fileNameFor(address, version)), ec);
}

std::unique_ptr<PackageFetch> PackageCache::fetch(const std::string& address, int version) {
  auto state = std::make_shared<PackageFetch::State>();
  std::unique_ptr<PackageFetch> fetch(new PackageFetch(state));
  auto failNow = [&](std::string why) {
    state->done = true;
    state->error = std::move(why);
    state->result = HttpResult::ConnectionError;
    return std::move(fetch);
  };
  if (!ready_) return failNow("The package cache is not ready");
  if (!acceptableAddress(address)) return failNow("Unsupported package address: " + address);

  const std::string fileName = fileNameFor(address, version);
  // Looked up before the disk, so one key never has two downloads in this cache. A fetch that
  // joins after clear() shares the older download's generation, and its package is not stored.
  if (auto it = downloads_.find(fileName); it != downloads_.end()) {
    it->second->waiters.push_back(state);
    state->download = it->second;
    state->request = it->second->request.get();
    return fetch;
  }

  const std::string path = pathOf(fileName);
  std::error_code ec;
  if (fs::is_regular_file(path, ec)) {
    if (auto package = Package::open(path, log_)) {
      state->done = true;
      state->fromCache = true;
      state->package = std::move(package);
      return fetch;
    }
    if (!zipLibrary().ok) {  // broken without libzip, but the stored file may be sound: kept
      state->done = true;
      return fetch;
    }
    // A damaged stored file is dropped and fetched again.
    log_.warning("Removed a damaged cached package: " + address);
    removeQuietly(path);
  }
  startDownload(address, fileName, state);
  return fetch;
}

void PackageCache::startDownload(const std::string& address, const std::string& fileName,
                                 const std::shared_ptr<PackageFetch::State>& waiter) {
  auto d = std::make_shared<Download>();
  d->address = address;
  d->fileName = fileName;
  // Remembered so that finish() can tell whether clear() ran in between.
  d->generation = generation_;
  char unique[64];
  // Process id, object address and counter keep temporary names apart, even between processes
  // sharing the folder. At most 59 characters are written. The full name ends in ".part", so
  // occupiedBytes() and clear() pass it over and the constructor's sweep can find it.
  std::snprintf(unique, sizeof unique, "-%ld-%llx-%llu", static_cast<long>(::getpid()),
                static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(this)),
                static_cast<unsigned long long>(++tempCounter_));
  d->tempPath = pathOf(fileName + unique + kTempSuffix);
  HttpOptions options;
  options.maxBodyBytes = kMaxPackageFileBytes;
  d->request = http_.download(address, d->tempPath, options);
  if (!d->request) {
    removeQuietly(d->tempPath);
    waiter->done = true;
    waiter->error = "The package download could not start: " + address;
    waiter->result = HttpResult::ConnectionError;
    return;
  }
  preloadZip();  // on a worker, while the download runs: its end opens the package
  d->waiters.push_back(waiter);
  // The waiter is filled in before the map takes d, since the move leaves d empty.
  waiter->download = d;
  waiter->request = d->request.get();
  downloads_.emplace(fileName, std::move(d));
}

void PackageCache::step() {
  for (auto it = downloads_.begin(); it != downloads_.end();) {
    Download& d = *it->second;
    bool anyWaiter = false;
    // Tested before done(), so a finished download whose fetches are all gone is deleted without
    // being opened or stored.
    for (auto& w : d.waiters) anyWaiter |= !w.expired();
    if (!anyWaiter) {  // nobody wants it any more: abort and forget
      d.request.reset();
      removeQuietly(d.tempPath);
      it = downloads_.erase(it);
      continue;
    }
    if (d.request && d.request->done()) {
      // The map entry must stay until finish() returns: the waiters let go of the Download inside
      // it, and d refers to it.
      finish(d);
      it = downloads_.erase(it);
      continue;
    }
    ++it;
  }
}

void PackageCache::finish(Download& d) {
  // Strong references keep each State alive until it has been completed.
  std::vector<std::shared_ptr<PackageFetch::State>> waiters;
  for (auto& w : d.waiters)
    if (auto s = w.lock()) waiters.push_back(std::move(s));
  auto complete = [&](const std::shared_ptr<PackageFetch::State>& s, std::unique_ptr<Package> p, std::string error) {
    s->done = true;
    s->package = std::move(p);
    s->error = std::move(error);
    s->request = nullptr;
    s->download.reset();
  };

  const HttpRequest& req = *d.request;
  if (req.result() != HttpResult::Success) {
    // Error and result are copied out because req refers to the request that is destroyed below.
    std::string error = req.error();
    if (error.empty()) error = std::string("The package download failed: ") + httpResultName(req.result());
    const HttpResult result = req.result();
    d.request.reset();
    removeQuietly(d.tempPath);
    for (auto& s : waiters) {
      s->result = result;
      complete(s, nullptr, error);
    }
    return;
  }
  d.request.reset();  // closes the file

  // Opened under its temporary name first, so a file that is no valid package never replaces a
  // stored one. The waiters then end with no package and an empty error.
  auto first = Package::open(d.tempPath, log_);
  if (!first) {
    removeQuietly(d.tempPath);
    for (auto& s : waiters) complete(s, nullptr, "");
    return;
  }

  // Publish unless the cache was cleared while this download ran.
  std::string path = d.tempPath;
  bool stored = false;
  // A download started at generation 0 finds 1 here after one clear(), skips the rename and still
  // delivers its package.
  if (d.generation == generation_) {
    syncFile(d.tempPath);
    std::error_code ec;
    const std::string finalPath = pathOf(d.fileName);
    fs::rename(d.tempPath, finalPath, ec);
    if (ec) {
      // path still names the temporary file, so the remaining waiters can open it there.
      log_.warning("Could not store the downloaded package: " + ec.message());
    } else {
      path = finalPath;
      stored = true;
    }
  }
  for (size_t i = 0; i < waiters.size(); ++i) {
    // Each fetch gets a package of its own; the archive stays readable through its open file.
    auto package = i == 0 ? std::move(first) : Package::open(path, log_);
    complete(waiters[i], std::move(package), "");
  }
  // Only after the loop, because every waiter but the first opens the file by its path.
  if (!stored) removeQuietly(d.tempPath);
}

uint64_t PackageCache::occupiedBytes() const {
  uint64_t total = 0;
  if (!ready_) return 0;
  std::error_code ec;
  for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code fileEc;
    if (endsWith(it->path().filename().string(), kPackageSuffix) && it->is_regular_file(fileEc)) {
      auto size = it->file_size(fileEc);
      // A file whose size cannot be read is left out of the sum.
      if (!fileEc) total += size;
    }
  }
  return total;
}

bool PackageCache::clear() {
  if (!ready_) return false;
  // Raised before anything is deleted, and even if a deletion fails, so running downloads do not
  // store their files afterwards.
  ++generation_;
  bool ok = true;
  std::error_code ec;
  // Collected first, so the folder does not change while it is being listed.
  std::vector<fs::path> victims;
  for (fs::directory_iterator it(folder_, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code fileEc;
    if (endsWith(it->path().filename().string(), kPackageSuffix) && it->is_regular_file(fileEc))
      victims.push_back(it->path());
  }
  // The listing broke off early: the files found so far are still deleted, but the result is
  // false.
  if (ec) ok = false;
  for (const auto& p : victims) {
    std::error_code removeEc;
    // remove() also returns false for a file that is already gone; only a real error counts as
    // failure.
    if (!fs::remove(p, removeEc) && removeEc) ok = false;
  }
  if (ok) log_.info("The package cache was cleared");
  else log_.warning("The package cache could not be cleared completely");
  return ok;
}

}  // namespace engine
