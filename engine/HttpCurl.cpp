/*
 * Fills one process-wide table of libcurl functions through a single shared LateLoad.
 * preloadCurl() starts the load on a worker, or, when libcurl is linked in, defers it to the first
 * curlApi() call. The result is kept even when loading fails, so callers must check ok first.
 */
#include "engine/HttpCurl.h"

#include "engine/LateLibrary.h"

namespace engine {

namespace {

CurlApi load() {
  CurlApi api;
  auto lib = POUNCEO_LATE_LIBRARY;
  POUNCEO_LATE_ENTRY(lib, api, global_init, curl_global_init);
  POUNCEO_LATE_ENTRY(lib, api, easy_init, curl_easy_init);
  POUNCEO_LATE_ENTRY(lib, api, easy_setopt, curl_easy_setopt);
  POUNCEO_LATE_ENTRY(lib, api, easy_getinfo, curl_easy_getinfo);
  POUNCEO_LATE_ENTRY(lib, api, easy_cleanup, curl_easy_cleanup);
  POUNCEO_LATE_ENTRY(lib, api, easy_strerror, curl_easy_strerror);
  POUNCEO_LATE_ENTRY(lib, api, slist_append, curl_slist_append);
  POUNCEO_LATE_ENTRY(lib, api, slist_free_all, curl_slist_free_all);
  POUNCEO_LATE_ENTRY(lib, api, multi_init, curl_multi_init);
  POUNCEO_LATE_ENTRY(lib, api, multi_add_handle, curl_multi_add_handle);
  POUNCEO_LATE_ENTRY(lib, api, multi_remove_handle, curl_multi_remove_handle);
  POUNCEO_LATE_ENTRY(lib, api, multi_perform, curl_multi_perform);
  POUNCEO_LATE_ENTRY(lib, api, multi_info_read, curl_multi_info_read);
  POUNCEO_LATE_ENTRY(lib, api, multi_cleanup, curl_multi_cleanup);
  // Has to precede global_init, whose pointer is null when the library did not open.
  if (!lib.ok()) {
    api.error = lib.error();
    return api;
  }
  // libcurl's global state is process-wide; it is initialised here, before any other call.
  api.ok = api.global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  if (!api.ok) api.error = "libcurl failed to initialise";
  return api;
}

LateLoad<CurlApi>& loading() {
  static LateLoad<CurlApi> l(load, kLoadedAtRunTime);
  return l;
}

}  // namespace

void preloadCurl() { loading().start(); }

// Also true after a failed load, and for a linked libcurl once started, though load() then runs
// inside the first curlApi().
bool curlLoaded() { return loading().ready(); }

const CurlApi& curlApi() {
  static const CurlApi& api = loading().get();  // a finished load: nothing left to wait for at exit
  return api;
}

// A deferred load is not run here; only one still running on a worker is waited for.
void finishCurlLoad() { loading().finish(); }

}  // namespace engine
