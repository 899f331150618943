#include "engine/HttpCurl.h"

#include "engine/LateLibrary.h"

namespace engine {

namespace {

CurlApi load() {
  CurlApi api;
#ifdef POUNCEO_CURL_AT_RUNTIME
  SharedLibrary lib(POUNCEO_CURL_AT_RUNTIME);
#define POUNCEO_CURL_ENTRY(field, name) lib.find(api.field, #name)
#else
#define POUNCEO_CURL_ENTRY(field, name) api.field = &::name
#endif
  POUNCEO_CURL_ENTRY(global_init, curl_global_init);
  POUNCEO_CURL_ENTRY(easy_init, curl_easy_init);
  POUNCEO_CURL_ENTRY(easy_setopt, curl_easy_setopt);
  POUNCEO_CURL_ENTRY(easy_getinfo, curl_easy_getinfo);
  POUNCEO_CURL_ENTRY(easy_cleanup, curl_easy_cleanup);
  POUNCEO_CURL_ENTRY(easy_strerror, curl_easy_strerror);
  POUNCEO_CURL_ENTRY(slist_append, curl_slist_append);
  POUNCEO_CURL_ENTRY(slist_free_all, curl_slist_free_all);
  POUNCEO_CURL_ENTRY(multi_init, curl_multi_init);
  POUNCEO_CURL_ENTRY(multi_add_handle, curl_multi_add_handle);
  POUNCEO_CURL_ENTRY(multi_remove_handle, curl_multi_remove_handle);
  POUNCEO_CURL_ENTRY(multi_perform, curl_multi_perform);
  POUNCEO_CURL_ENTRY(multi_info_read, curl_multi_info_read);
  POUNCEO_CURL_ENTRY(multi_cleanup, curl_multi_cleanup);
#undef POUNCEO_CURL_ENTRY
#ifdef POUNCEO_CURL_AT_RUNTIME
  if (!lib.ok()) {
    api.error = lib.error();
    return api;
  }
#endif
  // libcurl's global state is process-wide; it is initialised here, before any other call.
  api.ok = api.global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  if (!api.ok) api.error = "libcurl failed to initialise";
  return api;
}

LateLoad<CurlApi>& loading() {
#ifdef POUNCEO_CURL_AT_RUNTIME
  static LateLoad<CurlApi> l(load, true);
#else
  static LateLoad<CurlApi> l(load, false);
#endif
  return l;
}

}  // namespace

void preloadCurl() { loading().start(); }

bool curlLoaded() { return loading().ready(); }

const CurlApi& curlApi() {
  static const CurlApi& api = loading().get();  // a finished load: nothing left to wait for at exit
  return api;
}

void finishCurlLoad() { loading().finish(); }

}  // namespace engine
