#pragma once
// On-device cache of asset packages, keyed by address and version, in one folder of the data
// folder. Stored file names are derived from a hash of address and version, never from the
// address or from archive entry names.
//
// A fetch is an operation: the frame loop calls PackageCache::step() once per frame (after
// HttpClient::step()), and the fetch's owner waits for done(). A package already stored is served
// at once (done() is true when fetch() returns). Otherwise it is downloaded to a temporary file
// in the folder, checked that it opens as a package and renamed into place; a failed or cut
// download leaves neither a stored package nor a temporary file. Fetches of one key while a
// download runs join that download. Destroying every fetch of a running download cancels it.
#include <cstdint>
#include <map>
#include <memory>
#include <string>

#include "engine/Http.h"
#include "engine/Package.h"

namespace engine {

class HttpClient;
class HttpRequest;
class Log;

// Bound on a downloaded package file.
inline constexpr uint64_t kMaxPackageFileBytes = 256u << 20;

class PackageFetch {
 public:
  ~PackageFetch();
  PackageFetch(const PackageFetch&) = delete;
  PackageFetch& operator=(const PackageFetch&) = delete;

  bool done() const;
  // The package once done; nullptr when the fetch yields none, or after it was taken.
  std::unique_ptr<Package> takePackage();
  // Non-empty when the fetch failed (network, HTTP status, storage, bad address). Empty with no
  // package when the download arrived but is not a valid package (Package::open logged why).
  const std::string& error() const;
  // How the download ended: Success when it arrived (whether or not it opens as a package),
  // otherwise the request's outcome (ConnectionError for a lost, cut or timed-out transfer).
  HttpResult downloadResult() const;
  float progress() const;  // 0..1
  bool servedFromCache() const;

  struct State;

 private:
  friend class PackageCache;
  explicit PackageFetch(std::shared_ptr<State> state) : state_(std::move(state)) {}
  std::shared_ptr<State> state_;
};

class PackageCache {
 public:
  // Creates the folder if needed and removes temporary files that an interrupted run left behind.
  PackageCache(std::string folder, HttpClient& http, Log& log);
  ~PackageCache();  // cancels running downloads; their fetches end with an error
  PackageCache(const PackageCache&) = delete;
  PackageCache& operator=(const PackageCache&) = delete;

  // True once the folder is set up.
  bool ready() const { return ready_; }
  const std::string& folder() const { return folder_; }

  // Local check only: is this address and version stored?
  bool isCached(const std::string& address, int version) const;
  // Serves the package from the cache or downloads it. Only http and https addresses are fetched.
  std::unique_ptr<PackageFetch> fetch(const std::string& address, int version);
  // Advances running downloads; call once per frame.
  void step();
  size_t activeDownloads() const { return downloads_.size(); }

  // Sum of the sizes of the stored package files.
  uint64_t occupiedBytes() const;
  // Deletes every stored package. A download running meanwhile still delivers its package to
  // its fetches, but is not stored. False when some file could not be deleted.
  bool clear();

  // The stored file name for an address and version (hex FNV-1a-64 + ".pkg").
  static std::string fileNameFor(const std::string& address, int version);

 private:
  struct Download;
  void startDownload(const std::string& address, const std::string& fileName,
                     const std::shared_ptr<PackageFetch::State>& waiter);
  void finish(Download& d);
  std::string pathOf(const std::string& fileName) const;

  std::string folder_;
  HttpClient& http_;
  Log& log_;
  bool ready_ = false;
  uint64_t generation_ = 0;  // bumped by clear()
  uint64_t tempCounter_ = 0;
  std::map<std::string, std::shared_ptr<Download>> downloads_;  // by stored file name
};

}  // namespace engine
