#include "engine/web/WebStorage.h"

#include <emscripten.h>
#include <emscripten/threading.h>

namespace engine {

void requestStorageFlush() {
  // pre.js defines the flush; writes of this frame finish before it runs (it waits for the
  // browser's next turn).
  MAIN_THREAD_ASYNC_EM_ASM({
    if (Module.pounceoFlushStorage) Module.pounceoFlushStorage();
  });
}

}  // namespace engine
