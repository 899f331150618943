#pragma once
// The libcurl entry points the HTTP client uses, in one table. Where libcurl is the system's
// shared library (desktop Linux), it is loaded on a worker thread when the first client is made:
// libcurl brings about 25 libraries of its own (TLS, HTTP/2, Kerberos, LDAP, ...), and mapping
// them at exec delayed the first frame by about 5 ms. A build that links libcurl in (Android)
// fills the table with its own functions.
#include <curl/curl.h>

#include <string>

namespace engine {

struct CurlApi {
  decltype(&::curl_global_init) global_init = nullptr;
  decltype(&::curl_easy_init) easy_init = nullptr;
  decltype(&::curl_easy_setopt) easy_setopt = nullptr;
  decltype(&::curl_easy_getinfo) easy_getinfo = nullptr;
  decltype(&::curl_easy_cleanup) easy_cleanup = nullptr;
  decltype(&::curl_easy_strerror) easy_strerror = nullptr;
  decltype(&::curl_slist_append) slist_append = nullptr;
  decltype(&::curl_slist_free_all) slist_free_all = nullptr;
  decltype(&::curl_multi_init) multi_init = nullptr;
  decltype(&::curl_multi_add_handle) multi_add_handle = nullptr;
  decltype(&::curl_multi_remove_handle) multi_remove_handle = nullptr;
  decltype(&::curl_multi_perform) multi_perform = nullptr;
  decltype(&::curl_multi_info_read) multi_info_read = nullptr;
  decltype(&::curl_multi_cleanup) multi_cleanup = nullptr;
  bool ok = false;     // every entry point found and libcurl initialised
  std::string error;   // why not, for the log
};

// Starts loading libcurl and returns at once.
void preloadCurl();
// True once the table is ready (never waits; false before preloadCurl()).
bool curlLoaded();
// The table, once loaded (waits for a load still running).
const CurlApi& curlApi();
// Waits for a load that was started; returns at once when none was. A process must not end
// while libcurl is loading (its initialisation would race the exit handlers).
void finishCurlLoad();

}  // namespace engine
