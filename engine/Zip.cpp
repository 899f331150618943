#include "engine/Zip.h"

#include "engine/LateLibrary.h"

namespace engine {

namespace {

ZipApi load() {
  ZipApi api;
#ifdef POUNCEO_ZIP_AT_RUNTIME
  SharedLibrary lib(POUNCEO_ZIP_AT_RUNTIME);
#define POUNCEO_ZIP_ENTRY(field, name) lib.find(api.field, #name)
#else
#define POUNCEO_ZIP_ENTRY(field, name) api.field = &::name
#endif
  POUNCEO_ZIP_ENTRY(open, zip_open);
  POUNCEO_ZIP_ENTRY(discard, zip_discard);
  POUNCEO_ZIP_ENTRY(numEntries, zip_get_num_entries);
  POUNCEO_ZIP_ENTRY(nameLocate, zip_name_locate);
  POUNCEO_ZIP_ENTRY(statInit, zip_stat_init);
  POUNCEO_ZIP_ENTRY(statIndex, zip_stat_index);
  POUNCEO_ZIP_ENTRY(fopenIndex, zip_fopen_index);
  POUNCEO_ZIP_ENTRY(fread, zip_fread);
  POUNCEO_ZIP_ENTRY(fclose, zip_fclose);
  POUNCEO_ZIP_ENTRY(strerror, zip_strerror);
  POUNCEO_ZIP_ENTRY(fileStrerror, zip_file_strerror);
  POUNCEO_ZIP_ENTRY(errorInitWithCode, zip_error_init_with_code);
  POUNCEO_ZIP_ENTRY(errorStrerror, zip_error_strerror);
  POUNCEO_ZIP_ENTRY(errorFini, zip_error_fini);
#undef POUNCEO_ZIP_ENTRY
#ifdef POUNCEO_ZIP_AT_RUNTIME
  if (!lib.ok()) {
    api = ZipApi();
    api.error = lib.error();
    return api;
  }
#endif
  api.ok = true;
  return api;
}

LateLoad<ZipApi>& loading() {
#ifdef POUNCEO_ZIP_AT_RUNTIME
  static LateLoad<ZipApi> l(load, true);
#else
  static LateLoad<ZipApi> l(load, false);
#endif
  return l;
}

}  // namespace

std::string ZipApi::errorText(int code) const {
  zip_error_t e;
  errorInitWithCode(&e, code);
  std::string text = errorStrerror(&e);
  errorFini(&e);
  return text;
}

const ZipApi& zipLibrary() { return loading().get(); }

void preloadZip() { loading().start(); }

void finishZipLoad() { loading().finish(); }

}  // namespace engine
