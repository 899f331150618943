// C and C++ library calls that the browser build's libraries (emscripten 3.1.6) declare but
// do not provide.
#include <cxxabi.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <typeinfo>

// Random bytes from the browser's crypto (getentropy), at most 256 at a time.
extern "C" ssize_t getrandom(void* buffer, size_t length, unsigned int) {
  auto* out = static_cast<unsigned char*>(buffer);
  size_t done = 0;
  while (done < length) {
    const size_t n = std::min<size_t>(256, length - done);
    if (getentropy(out + done, n) != 0) return done > 0 ? static_cast<ssize_t>(done) : -1;
    done += n;
  }
  return static_cast<ssize_t>(done);
}

// With the browser's JavaScript exceptions the type of the exception being handled is not
// kept: callers name it "unknown".
namespace __cxxabiv1 {
extern "C" std::type_info* __cxa_current_exception_type() { return nullptr; }
}  // namespace __cxxabiv1
