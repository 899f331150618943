#pragma once
// The libzip entry points the engine uses, in one table: reading weekly packages and an assets
// archive. Where libzip is the system's shared library (desktop Linux) it is loaded when first
// needed: it brings libcrypto, libbz2, liblzma and libzstd of its own, and mapping them at exec
// (libcrypto's initialisation among them) delayed the first frame, which reads its assets from a
// folder. A build that links libzip in (Android) fills the table with its own functions.
#include <zip.h>

#include <string>

namespace engine {

struct ZipApi {
  decltype(&::zip_open) open = nullptr;
  decltype(&::zip_discard) discard = nullptr;
  decltype(&::zip_get_num_entries) numEntries = nullptr;
  decltype(&::zip_name_locate) nameLocate = nullptr;
  decltype(&::zip_stat_init) statInit = nullptr;
  decltype(&::zip_stat_index) statIndex = nullptr;
  decltype(&::zip_fopen_index) fopenIndex = nullptr;
  decltype(&::zip_fread) fread = nullptr;
  decltype(&::zip_fclose) fclose = nullptr;
  decltype(&::zip_strerror) strerror = nullptr;
  decltype(&::zip_file_strerror) fileStrerror = nullptr;
  decltype(&::zip_error_init_with_code) errorInitWithCode = nullptr;
  decltype(&::zip_error_strerror) errorStrerror = nullptr;
  decltype(&::zip_error_fini) errorFini = nullptr;
  bool ok = false;    // every entry point found
  std::string error;  // why not, for the log

  // The text of an error code from open().
  std::string errorText(int code) const;
};

// The table. Loads libzip on the calling thread when no load was started, or waits for the one
// running.
const ZipApi& zipLibrary();
// Starts loading libzip on a worker and returns at once: for a use that is coming (a package
// download's end).
void preloadZip();
// Waits for a load started by preloadZip() that is still running; returns at once when none
// is. A process must not end while libzip is loading.
void finishZipLoad();

}  // namespace engine
