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
#ifdef POUNCEO_IMAGE_AT_RUNTIME
  SharedLibrary lib(POUNCEO_IMAGE_AT_RUNTIME);
#define POUNCEO_IMAGE_ENTRY(field, name) lib.find(api.field, #name)
#else
#define POUNCEO_IMAGE_ENTRY(field, name) api.field = &::name
#endif
  POUNCEO_IMAGE_ENTRY(init, IMG_Init);
  POUNCEO_IMAGE_ENTRY(quit, IMG_Quit);
  POUNCEO_IMAGE_ENTRY(load, IMG_Load_RW);
  POUNCEO_IMAGE_ENTRY(loadTyped, IMG_LoadTyped_RW);
  POUNCEO_IMAGE_ENTRY(isSvg, IMG_isSVG);
  POUNCEO_IMAGE_ENTRY(loadSizedSvg, IMG_LoadSizedSVG_RW);
  POUNCEO_IMAGE_ENTRY(savePng, IMG_SavePNG);
#undef POUNCEO_IMAGE_ENTRY
#ifdef POUNCEO_IMAGE_AT_RUNTIME
  if (!lib.ok()) {
    api.error = lib.error();
    failed = true;
    return api;
  }
#endif
  api.init(IMG_INIT_PNG | IMG_INIT_WEBP);
  api.ok = true;
  initialised = true;
  return api;
}

LateLoad<SdlImageApi>& loading() {
#ifdef POUNCEO_IMAGE_AT_RUNTIME
  static LateLoad<SdlImageApi> l(load, true);
#else
  static LateLoad<SdlImageApi> l(load, false);
#endif
  return l;
}

}  // namespace

const SdlImageApi& sdlImage() { return loading().get(); }

void preloadSdlImage() { loading().start(); }

void finishSdlImageLoad() { loading().finish(); }

bool sdlImageLoaded() { return initialised; }

void reportSdlImageFailure(Log& log) {
  if (!failed || reported.exchange(true)) return;
  log.error("Images other than WebP do not decode, nor do screenshots save: " + sdlImage().error);
}

}  // namespace engine
