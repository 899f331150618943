#include "engine/HttpCurl.h"

#include <atomic>
#include <chrono>
#include <future>

#ifdef POUNCEO_CURL_AT_RUNTIME
#include <dlfcn.h>

#include <type_traits>
#endif

namespace engine {

namespace {

CurlApi load() {
  CurlApi api;
#ifdef POUNCEO_CURL_AT_RUNTIME
  void* lib = dlopen(POUNCEO_CURL_AT_RUNTIME, RTLD_NOW | RTLD_LOCAL);
  if (lib == nullptr) {
    const char* why = dlerror();
    api.error = std::string("cannot load ") + POUNCEO_CURL_AT_RUNTIME + ": " + (why ? why : "unknown error");
    return api;
  }
  auto find = [&](auto& entry, const char* name) {
    entry = reinterpret_cast<std::remove_reference_t<decltype(entry)>>(dlsym(lib, name));
    if (entry == nullptr && api.error.empty()) api.error = std::string(POUNCEO_CURL_AT_RUNTIME) + " has no " + name;
  };
#define POUNCEO_CURL_ENTRY(field, name) find(api.field, #name)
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
  if (!api.error.empty()) return api;
  // libcurl's global state is process-wide; it is initialised here, before any other call.
  api.ok = api.global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  if (!api.ok) api.error = "libcurl failed to initialise";
  return api;
}

const std::shared_future<CurlApi>& loading() {
#ifdef POUNCEO_CURL_AT_RUNTIME
  static const std::shared_future<CurlApi> f = std::async(std::launch::async, load).share();
#else
  static const std::shared_future<CurlApi> f = std::async(std::launch::deferred, load).share();
#endif
  return f;
}

std::atomic<bool> started{false};  // a load was asked for

}  // namespace

void preloadCurl() {
  started = true;
  (void)loading();
}

bool curlLoaded() {
  if (!started) return false;
  const auto& f = loading();
  return f.wait_for(std::chrono::seconds(0)) != std::future_status::timeout;  // ready, or deferred
}

const CurlApi& curlApi() {
  static const CurlApi& api = loading().get();  // a finished load: nothing left to wait for at exit
  return api;
}

void finishCurlLoad() {
  if (started) loading().wait();
}

}  // namespace engine
