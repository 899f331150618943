#pragma once
// Shared libraries opened when first needed rather than at exec: a library that brings many of
// its own (TLS, image codecs) delays the first frame while the loader maps them all. Each user
// keeps a table of the entry points it calls, filled once by a load function: on a worker
// thread, or on the thread that first needs the table.
#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <string>

#if __has_include(<dlfcn.h>)
#include <dlfcn.h>
#define POUNCEO_HAVE_DLOPEN 1
#endif

namespace engine {

#ifdef POUNCEO_HAVE_DLOPEN
// A shared library opened by its name, never closed (as a linked one, it stays to the end).
// The first failure, opening it or a missing entry point, is kept as the error.
class SharedLibrary {
 public:
  explicit SharedLibrary(const char* soname) : soname_(soname), handle_(dlopen(soname, RTLD_NOW | RTLD_LOCAL)) {
    if (handle_) return;
    const char* why = dlerror();
    error_ = std::string("cannot load ") + soname + ": " + (why ? why : "unknown error");
  }
  template <class Fn>
  void find(Fn& entry, const char* name) {
    entry = handle_ ? reinterpret_cast<Fn>(dlsym(handle_, name)) : nullptr;
    if (entry == nullptr && error_.empty()) error_ = std::string(soname_) + " has no " + name;
  }
  bool ok() const { return error_.empty(); }
  const std::string& error() const { return error_; }

 private:
  const char* soname_;
  void* handle_;
  std::string error_;
};
#endif

// A table's library, in a module the build gives POUNCEO_LATE_SONAME (the library is opened at
// run time, on a worker) or not (it is linked). In one of a table's functions:
//   auto lib = POUNCEO_LATE_LIBRARY;                 // opened, or the linked one
//   POUNCEO_LATE_ENTRY(lib, api, field, name);       // api.field = the entry point `name`
//   if (!lib.ok()) ... lib.error() ...
// and kLoadedAtRunTime tells its LateLoad whether to load on a worker.
#ifdef POUNCEO_LATE_SONAME
constexpr bool kLoadedAtRunTime = true;
#define POUNCEO_LATE_LIBRARY ::engine::SharedLibrary(POUNCEO_LATE_SONAME)
#define POUNCEO_LATE_ENTRY(lib, api, field, name) (lib).find((api).field, #name)
#else
constexpr bool kLoadedAtRunTime = false;
struct LinkedLibrary {
  bool ok() const { return true; }
  std::string error() const { return {}; }
};
#define POUNCEO_LATE_LIBRARY ::engine::LinkedLibrary()
#define POUNCEO_LATE_ENTRY(lib, api, field, name) ((api).field = &::name)
#endif

// A value made once by `make`. start() makes it on a worker thread and returns at once (when
// `onWorker`; otherwise it only marks the load as wanted); get() waits for that, or makes the
// value on the calling thread when nothing started it yet. A process must not end while a
// worker is still making it (a library's initialisation would race the exit handlers): finish().
template <class T>
class LateLoad {
 public:
  LateLoad(T (*make)(), bool onWorker) : make_(make), onWorker_(onWorker) {}

  void start() { begin(onWorker_ ? std::launch::async : std::launch::deferred); }
  bool started() const { return started_; }
  // True when get() would not wait for another thread: the value is made, or made by get().
  bool ready() const {
    return started_ && future_.wait_for(std::chrono::seconds(0)) != std::future_status::timeout;
  }
  const T& get() {
    begin(std::launch::deferred);
    return future_.get();
  }
  // Waits for a load running on a worker; returns at once when none is (nor makes the value).
  void finish() {
    if (started_ && future_.wait_for(std::chrono::seconds(0)) == std::future_status::timeout) future_.wait();
  }

 private:
  void begin(std::launch how) {
    if (started_) return;
    std::call_once(once_, [&] {
      future_ = std::async(how, make_).share();
      started_ = true;
    });
  }
  T (*make_)();
  bool onWorker_;
  std::once_flag once_;
  std::shared_future<T> future_;
  std::atomic<bool> started_{false};
};

}  // namespace engine
