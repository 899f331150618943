/* The frame benchmark's reference scene (bench/ref_scene.c) as a browser page: the same canvas
   size, logical size, textures and 44 blended copies, drawn on each animation frame. The page
   asks ref_stats() for the main thread's time per frame (from the clear to the present) and
   the frames' spacing since the last reset. */
#include <SDL.h>
#include <emscripten.h>
#include <stdio.h>
#include <stdlib.h>

static SDL_Renderer* r;
static SDL_Texture* bg;
static SDL_Texture* cards[12];
static SDL_Texture* labels[30];
enum { kMax = 100000 };
static float work[kMax], spacing[kMax];
static int frames;
static double last;

static SDL_Texture* make(int w, int h, int seed, int translucent) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      Uint8* p = (Uint8*)s->pixels + y * s->pitch + x * 4;
      p[0] = (Uint8)(x + seed * 40), p[1] = (Uint8)(y + seed * 13), p[2] = (Uint8)(x ^ y), p[3] = translucent ? (Uint8)(128 + (x * 127) / w) : 255;
    }
  SDL_Texture* t = SDL_CreateTextureFromSurface(r, s);
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  SDL_FreeSurface(s);
  return t;
}

static int byValue(const void* a, const void* b) {
  const float x = *(const float*)a, y = *(const float*)b;
  return x < y ? -1 : x > y;
}

/* {"frames": N, "meanMs", "p95Ms", "maxMs", "spacingMs" (median spacing)} since the last reset. */
EMSCRIPTEN_KEEPALIVE const char* ref_stats(int reset) {
  static char out[256];
  double sum = 0;
  for (int i = 0; i < frames; ++i) sum += work[i];
  qsort(work, (size_t)frames, sizeof(float), byValue);
  qsort(spacing, (size_t)frames, sizeof(float), byValue);
  snprintf(out, sizeof out, "{\"frames\": %d, \"meanMs\": %.3f, \"p95Ms\": %.3f, \"maxMs\": %.3f, \"spacingMs\": %.3f}",
           frames, frames ? sum / frames : 0, frames ? work[frames * 95 / 100] : 0, frames ? work[frames - 1] : 0,
           frames ? spacing[frames / 2] : 0);
  if (reset) frames = 0;
  return out;
}

static void frame(void) {
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
  }
  const double t0 = emscripten_get_now();
  SDL_SetRenderDrawColor(r, 16, 32, 72, 255);
  SDL_RenderClear(r);
  SDL_RenderCopy(r, bg, NULL, NULL);
  for (int i = 0; i < 12; ++i) {
    SDL_Rect d = {100 + (i % 4) * 440, 120 + (i / 4) * 320, 300, 260};
    SDL_RenderCopy(r, cards[i], NULL, &d);
  }
  for (int i = 0; i < 30; ++i) {
    SDL_Rect d = {100 + (i % 5) * 350, 100 + (i / 5) * 150, 300, 60};
    SDL_RenderCopy(r, labels[i], NULL, &d);
  }
  SDL_RenderPresent(r);
  const double t1 = emscripten_get_now();
  if (frames < kMax) {
    work[frames] = (float)(t1 - t0);
    spacing[frames] = (float)(last > 0 ? t0 - last : 0);
    ++frames;
  }
  last = t0;
}

int main(void) {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
  SDL_Window* win = SDL_CreateWindow("reference", 0, 0, 1280, 720, SDL_WINDOW_ALLOW_HIGHDPI);
  r = win ? SDL_CreateRenderer(win, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC) : NULL;
  if (!r) return 1;
  SDL_RenderSetLogicalSize(r, 1920, 1080);
  bg = make(1920, 1080, 0, 0);
  for (int i = 0; i < 12; ++i) cards[i] = make(300, 260, i + 1, 1);
  for (int i = 0; i < 30; ++i) labels[i] = make(300, 60, i + 20, 1);
  printf("reference scene ready\n");
  emscripten_set_main_loop(frame, 0, 0);
  return 0;
}
