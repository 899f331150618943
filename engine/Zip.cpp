/*
 * Fills the table of libzip entry points and hands it to the engine. load() does the lookups on
 * behalf of one LateLoad object, which the free functions reach through loading() to get, start or
 * finish the load.
 */
#include "engine/Zip.h"

#include "engine/LateLibrary.h"

namespace engine {

namespace {

ZipApi load() {
  ZipApi api;
  auto lib = POUNCEO_LATE_LIBRARY;
  POUNCEO_LATE_ENTRY(lib, api, open, zip_open);
  POUNCEO_LATE_ENTRY(lib, api, discard, zip_discard);
  POUNCEO_LATE_ENTRY(lib, api, numEntries, zip_get_num_entries);
  POUNCEO_LATE_ENTRY(lib, api, nameLocate, zip_name_locate);
  POUNCEO_LATE_ENTRY(lib, api, statInit, zip_stat_init);
  POUNCEO_LATE_ENTRY(lib, api, statIndex, zip_stat_index);
  POUNCEO_LATE_ENTRY(lib, api, fopenIndex, zip_fopen_index);
  POUNCEO_LATE_ENTRY(lib, api, fread, zip_fread);
  POUNCEO_LATE_ENTRY(lib, api, fclose, zip_fclose);
  POUNCEO_LATE_ENTRY(lib, api, strerror, zip_strerror);
  POUNCEO_LATE_ENTRY(lib, api, fileStrerror, zip_file_strerror);
  POUNCEO_LATE_ENTRY(lib, api, errorInitWithCode, zip_error_init_with_code);
  POUNCEO_LATE_ENTRY(lib, api, errorStrerror, zip_error_strerror);
  POUNCEO_LATE_ENTRY(lib, api, errorFini, zip_error_fini);
  // A failed lookup still yields a table, with ok false and the reason in error, so test ok before
  // calling an entry.
  if (!lib.ok()) {
    api.error = lib.error();
    return api;
  }
  api.ok = true;
  return api;
}

LateLoad<ZipApi>& loading() {
  static LateLoad<ZipApi> l(load, kLoadedAtRunTime);
  return l;
}

}  // namespace

std::string ZipApi::errorText(int code) const {
  zip_error_t e;
  errorInitWithCode(&e, code);
  // Copied into a std::string first, because errorFini frees the text that e owns.
  std::string text = errorStrerror(&e);
  errorFini(&e);
  return text;
}

const ZipApi& zipLibrary() { return loading().get(); }

void preloadZip() { loading().start(); }

void finishZipLoad() { loading().finish(); }

}  // namespace engine
