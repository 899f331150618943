#pragma once
// The browser's persisted store: the data folder lives in memory and is copied to the page's
// IndexedDB (emscripten's IDBFS, mounted and loaded by app/web/pre.js before the game starts).
// A flush copies every file changed since the last one; asked for again while one runs, it
// runs once more after it.
namespace engine {

// Asks for a flush once the current frame has returned to the browser. Any thread.
void requestStorageFlush();

}  // namespace engine
