/* The reference scene of the frame benchmark, in a window like the game's (1280x720, the
   default renderer with vsync, logical size 1920x1080): one full-screen background, 12 card
   textures (300x260) and 30 label textures (300x60), blended, every frame.
     ref_scene FRAMES FILE [LABEL]   appends one JSON line of CPU and wall time per frame
     ref_scene --first               presents one cleared frame and prints when (epoch ms) */
#include <SDL.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static double now(clockid_t c) {
  struct timespec ts;
  clock_gettime(c, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

static SDL_Texture* make(SDL_Renderer* r, int w, int h, int seed, int translucent) {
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

int main(int argc, char** argv) {
  const int first = argc > 1 && strcmp(argv[1], "--first") == 0;
  if (!first && argc < 3) {
    fprintf(stderr, "usage: ref_scene FRAMES FILE [LABEL] | ref_scene --first\n");
    return 2;
  }
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
  SDL_Window* win = SDL_CreateWindow("reference", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1280, 720,
                                     SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  SDL_Renderer* r = win ? SDL_CreateRenderer(win, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC) : NULL;
  if (!r) return 1;
  SDL_RenderSetLogicalSize(r, 1920, 1080);
  if (first) {
    SDL_SetRenderDrawColor(r, 16, 32, 72, 255);
    SDL_RenderClear(r);
    SDL_RenderPresent(r);
    printf("first present at %.3f\n", now(CLOCK_REALTIME) * 1000);
    SDL_Quit();
    return 0;
  }
  const int frames = atoi(argv[1]);
  SDL_Texture* bg = make(r, 1920, 1080, 0, 0);
  SDL_Texture* cards[12];
  SDL_Texture* labels[30];
  for (int i = 0; i < 12; ++i) cards[i] = make(r, 300, 260, i + 1, 1);
  for (int i = 0; i < 30; ++i) labels[i] = make(r, 300, 60, i + 20, 1);
  const double cpu0 = now(CLOCK_PROCESS_CPUTIME_ID), wall0 = now(CLOCK_MONOTONIC);
  double last = wall0;
  for (int f = 0; f < frames; ++f) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
    }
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
    /* Paced to 60 frames a second when vsync does not, as the game is. */
    const double t = now(CLOCK_MONOTONIC), left = 1.0 / 60 - (t - last);
    if (left > 0) SDL_Delay((Uint32)(left * 1000));
    last = now(CLOCK_MONOTONIC);
  }
  const double cpu = now(CLOCK_PROCESS_CPUTIME_ID) - cpu0, wall = now(CLOCK_MONOTONIC) - wall0;
  FILE* out = fopen(argv[2], "a");
  if (!out) return 1;
  fprintf(out, "{\"label\": \"%s\", \"frames\": %d, \"cpuMsPerFrame\": %g, \"drawCallsPerFrame\": 44, \"wallMsPerFrame\": %g}\n",
          argc > 3 ? argv[3] : "reference", frames, cpu * 1000 / frames, wall * 1000 / frames);
  fclose(out);
  SDL_Quit();
  return 0;
}
