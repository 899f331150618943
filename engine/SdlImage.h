#pragma once
// The SDL2_image entry points the engine uses, in one table: decoding the images that are not
// WebP (PNG in weekly packages, SVG and PNG thumbnails) and writing screenshots. Where SDL2_image
// is the system's shared library (desktop Linux) it is loaded when first needed: it brings
// libtiff, libjpeg, libjbig, libLerc, libdeflate and more of its own, and mapping them at exec
// delayed the first frame, whose art is WebP decoded with libwebp. A build that links SDL2_image
// in (Android) fills the table with its own functions.
#include <SDL_image.h>

#include <string>

namespace engine {

class Log;

struct SdlImageApi {
  decltype(&::IMG_Init) init = nullptr;
  decltype(&::IMG_Quit) quit = nullptr;
  decltype(&::IMG_Load_RW) load = nullptr;
  decltype(&::IMG_LoadTyped_RW) loadTyped = nullptr;
  decltype(&::IMG_isSVG) isSvg = nullptr;
  decltype(&::IMG_LoadSizedSVG_RW) loadSizedSvg = nullptr;
  decltype(&::IMG_SavePNG) savePng = nullptr;
  bool ok = false;    // every entry point found
  std::string error;  // why not, for the log
};

// The table. Loads SDL2_image on the calling thread when no load was started (decodes call it
// on their worker), or waits for the one running.
const SdlImageApi& sdlImage();
// Starts loading SDL2_image on a worker and returns at once: for a use on the main thread
// that is coming (a template's images).
void preloadSdlImage();
// Waits for a load started by preloadSdlImage() that is still running; returns at once when
// none is. A process must not end while SDL2_image is loading.
void finishSdlImageLoad();
// True once SDL2_image is loaded and initialised; never waits, never loads.
bool sdlImageLoaded();
// Once a load has failed, logs why, once per process (main thread: the log is not shared).
void reportSdlImageFailure(Log& log);

}  // namespace engine
