/* A bare SDL2 program for the browser, built as the game is (same libraries, threads, memory):
   opens the canvas, presents one cleared frame and says so on the console, then keeps
   presenting. bench/web/startup.py times it beside the game. */
#include <SDL.h>
#include <emscripten.h>
#include <stdio.h>

static SDL_Renderer* renderer;

static void frame(void) {
  static int presented = 0;
  SDL_Event e;
  while (SDL_PollEvent(&e)) {
  }
  SDL_SetRenderDrawColor(renderer, 16, 32, 72, 255);
  SDL_RenderClear(renderer);
  SDL_RenderPresent(renderer);
  if (!presented) {
    presented = 1;
    printf("First complete frame (bare)\n");
    fflush(stdout);
  }
}

int main(void) {
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_Window* w = SDL_CreateWindow("bare", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1280, 720,
                                   SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  renderer = w ? SDL_CreateRenderer(w, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC) : NULL;
  if (!renderer) return 1;
  emscripten_set_main_loop(frame, 0, 0);
  return 0;
}
