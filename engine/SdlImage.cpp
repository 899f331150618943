/*
 * Fills the table of SDL2_image functions through one process-wide LateLoad, which the public
 * functions start, wait on or read. The loader publishes its outcome in atomic flags, so other
 * threads can ask how it went without waiting for the table.
 */
#include "engine/SdlImage.h"

#include <atomic>

#include "engine/LateLibrary.h"
#include "engine/Log.h"

namespace engine {

namespace {

std::atomic<bool> initialised{false};
std::atomic<bool> failed{false};    // a load ended without the table
std::atomic<bool> reported{false};  // and the log says so

SdlImageApi load() {
  SdlImageApi api;
  auto lib = POUNCEO_LATE_LIBRARY;
  POUNCEO_LATE_ENTRY(lib, api, init, IMG_Init);
  POUNCEO_LATE_ENTRY(lib, api, quit, IMG_Quit);
  POUNCEO_LATE_ENTRY(lib, api, load, IMG_Load_RW);
  POUNCEO_LATE_ENTRY(lib, api, loadTyped, IMG_LoadTyped_RW);
  POUNCEO_LATE_ENTRY(lib, api, isSvg, IMG_isSVG);
  POUNCEO_LATE_ENTRY(lib, api, loadSizedSvg, IMG_LoadSizedSVG_RW);
  POUNCEO_LATE_ENTRY(lib, api, savePng, IMG_SavePNG);
  // A failed load returns before calling through the table, whose entries may still be null; `ok`
  // stays false.
  if (!lib.ok()) {
    api.error = lib.error();
    failed = true;
    return api;
  }
  api.init(IMG_INIT_PNG | IMG_INIT_WEBP);
  api.ok = true;
  initialised = true;
  return api;
}

LateLoad<SdlImageApi>& loading() {
  static LateLoad<SdlImageApi> l(load, kLoadedAtRunTime);
  return l;
}

}  // namespace

const SdlImageApi& sdlImage() { return loading().get(); }

void preloadSdlImage() { loading().start(); }

void finishSdlImageLoad() { loading().finish(); }

bool sdlImageLoaded() { return initialised; }

void reportSdlImageFailure(Log& log) {
  // Testing `failed` first keeps an early call from using up the single report; the exchange lets
  // one caller through.
  if (!failed || reported.exchange(true)) return;
  log.error("Images other than WebP do not decode, nor do screenshots save: " + sdlImage().error);
}

}  // namespace engine
