// Preloaded by the frame benchmark: counts heap allocations (malloc, calloc, realloc and
// operator new) made on the thread that turns counting on, by the library that asked for them.
// The game finds pounceo_alloc_count/pounceo_alloc_report with dlsym when this is loaded.
#include <dlfcn.h>
#include <pthread.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

extern "C" {
void* __libc_malloc(size_t);
void* __libc_calloc(size_t, size_t);
void* __libc_realloc(void*, size_t);
void __libc_free(void*);
}

namespace {
constexpr int kSlots = 64;
struct Slot {
  const char* file;
  long long count;
};
Slot slots[kSlots];
int used = 0;
std::atomic<bool> on{false};
pthread_t counted;
thread_local bool inside = false;

void note(void* caller) {
  if (!on.load(std::memory_order_relaxed) || inside || !pthread_equal(pthread_self(), counted)) return;
  inside = true;
  Dl_info info{};
  const char* file = dladdr(caller, &info) && info.dli_fname ? info.dli_fname : "?";
  int i = 0;
  while (i < used && slots[i].file != file) ++i;
  if (i == used && used < kSlots) slots[used++] = {file, 0};
  if (i < used) ++slots[i].count;
  inside = false;
}
}  // namespace

extern "C" {
void* malloc(size_t n) {
  note(__builtin_return_address(0));
  return __libc_malloc(n);
}
void* calloc(size_t a, size_t b) {
  note(__builtin_return_address(0));
  return __libc_calloc(a, b);
}
void* realloc(void* p, size_t n) {
  note(__builtin_return_address(0));
  return __libc_realloc(p, n);
}
void free(void* p) { __libc_free(p); }

// 1 starts counting on the calling thread (from zero), 0 stops it.
void pounceo_alloc_count(int start) {
  if (start) {
    used = 0;
    counted = pthread_self();
  }
  on.store(start != 0);
}
// The counts as a JSON object {"library": n}; returns the length written.
int pounceo_alloc_report(char* out, int size) {
  int len = std::snprintf(out, size, "{");
  for (int i = 0; i < used && len < size; ++i) {
    const char* base = std::strrchr(slots[i].file, '/');
    len += std::snprintf(out + len, size - len, "%s\"%s\": %lld", i ? ", " : "", base ? base + 1 : slots[i].file,
                         slots[i].count);
  }
  if (len < size) len += std::snprintf(out + len, size - len, "}");
  return len;
}
}

void* operator new(size_t n) {
  note(__builtin_return_address(0));
  if (void* p = __libc_malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new[](size_t n) {
  note(__builtin_return_address(0));
  if (void* p = __libc_malloc(n ? n : 1)) return p;
  throw std::bad_alloc();
}
void* operator new(size_t n, const std::nothrow_t&) noexcept {
  note(__builtin_return_address(0));
  return __libc_malloc(n ? n : 1);
}
void operator delete(void* p) noexcept { __libc_free(p); }
void operator delete[](void* p) noexcept { __libc_free(p); }
void operator delete(void* p, size_t) noexcept { __libc_free(p); }
void operator delete[](void* p, size_t) noexcept { __libc_free(p); }
