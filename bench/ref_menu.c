/* The frame benchmark's reference for a screen the game recorded (the automation command
   `drawlist DIR`): the same images and labels, with the same pixels, places, tints and order,
   drawn with plain SDL calls in a window like the game's (1280x720, the default renderer with
   vsync, logical size 1920x1080), every frame. What a plain program would do differs only where
   it has no engine: a rounded panel is a texture made once at start, a fill a plain rectangle.
     ref_menu DIR FRAMES FILE [LABEL]   appends one JSON line of CPU and wall time per frame */
#include <SDL.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

enum Kind { CLEAR, COPY, RECT, ROUNDED, RING, CLIP, NOCLIP };

typedef struct {
  enum Kind kind;
  int image;
  SDL_FRect dst;
  SDL_Rect src;
  int hasSrc;
  double angle;
  int flip;
  SDL_Color color;
  float cx, cy, outer, inner, fill;
  SDL_Rect clip;
  SDL_Vertex* fan; /* a rounded panel: centre, then its outline, as one triangle fan */
  int* fanIdx;
  int fanVerts, fanIdxCount;
} Op;

static double now(clockid_t c) {
  struct timespec ts;
  clock_gettime(c, &ts);
  return ts.tv_sec + ts.tv_nsec * 1e-9;
}

static SDL_Texture* loadImage(SDL_Renderer* r, const char* dir, int id, int w, int h, int opaque) {
  char path[4096];
  snprintf(path, sizeof path, "%s/image_%d.rgba", dir, id);
  FILE* f = fopen(path, "rb");
  if (!f) return NULL;
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  for (int y = 0; y < h; ++y)
    if (fread((Uint8*)s->pixels + y * s->pitch, 4, (size_t)w, f) != (size_t)w) break;
  fclose(f);
  SDL_Texture* t = SDL_CreateTextureFromSurface(r, s);
  SDL_SetTextureBlendMode(t, opaque ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
  SDL_FreeSurface(s);
  return t;
}

/* A rounded panel as a plain program draws one: its outline (8 points a corner) as triangles from
   the centre, made once, in one geometry call; unblended when its colour is opaque. The fill
   share cuts it at the right as the game's does. */
static void roundedFan(Op* o, float x, float y, float w, float h, float radius, float fill) {
  enum { kCorner = 8 };
  const float right = x + w * fill;
  if (radius > w / 2) radius = w / 2;
  if (radius > h / 2) radius = h / 2;
  const int n = 4 * (kCorner + 1);
  o->fan = malloc(sizeof(SDL_Vertex) * (n + 1));
  o->fanIdx = malloc(sizeof(int) * 3 * n);
  const float cx[4] = {x + w - radius, x + w - radius, x + radius, x + radius};
  const float cy[4] = {y + radius, y + h - radius, y + h - radius, y + radius};
  o->fan[0] = (SDL_Vertex){{x + w * fill / 2, y + h / 2}, o->color, {0, 0}};
  int v = 1;
  for (int c = 0; c < 4; ++c)
    for (int i = 0; i <= kCorner; ++i) {
      const float a = (-90.f + 90.f * c + 90.f * i / kCorner) * 3.14159265f / 180.f;
      float px = cx[c] + radius * SDL_cosf(a), py = cy[c] + radius * SDL_sinf(a);
      if (px > right) px = right;
      o->fan[v++] = (SDL_Vertex){{px, py}, o->color, {0, 0}};
    }
  for (int i = 0; i < n; ++i) {
    o->fanIdx[3 * i] = 0, o->fanIdx[3 * i + 1] = 1 + i, o->fanIdx[3 * i + 2] = 1 + (i + 1) % n;
  }
  o->fanVerts = n + 1, o->fanIdxCount = 3 * n;
}

/* A rounded panel as a texture of its shape, made once (ROUNDED_AS=texture). */
static SDL_Texture* roundedTexture(SDL_Renderer* r, int w, int h, float radius, SDL_Color c, float fill) {
  if (w < 1) w = 1;
  if (h < 1) h = 1;
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  const float right = w * fill;
  for (int y = 0; y < h; ++y) {
    Uint8* row = (Uint8*)s->pixels + y * s->pitch;
    for (int x = 0; x < w; ++x) {
      const float px = x + 0.5f, py = y + 0.5f;
      float dx = 0, dy = 0;
      if (px < radius) dx = radius - px;
      else if (px > w - radius) dx = px - (w - radius);
      if (py < radius) dy = radius - py;
      else if (py > h - radius) dy = py - (h - radius);
      const int inside = dx * dx + dy * dy <= radius * radius && px <= right;
      row[x * 4] = c.r, row[x * 4 + 1] = c.g, row[x * 4 + 2] = c.b, row[x * 4 + 3] = inside ? c.a : 0;
    }
  }
  SDL_Texture* t = SDL_CreateTextureFromSurface(r, s);
  SDL_SetTextureBlendMode(t, SDL_BLENDMODE_BLEND);
  SDL_FreeSurface(s);
  return t;
}

static void ring(SDL_Renderer* r, const Op* o) {
  enum { kMax = 72 };
  SDL_Vertex v[2 * (kMax + 1)];
  int idx[6 * kMax];
  int segments = (int)(kMax * o->fill + 0.999f);
  if (segments < 2) segments = 2;
  for (int i = 0; i <= segments; ++i) {
    const float a = 6.28318530718f * o->fill * i / segments;
    const float dx = SDL_sinf(a), dy = -SDL_cosf(a);
    v[2 * i] = (SDL_Vertex){{o->cx + dx * o->outer, o->cy + dy * o->outer}, o->color, {0, 0}};
    v[2 * i + 1] = (SDL_Vertex){{o->cx + dx * o->inner, o->cy + dy * o->inner}, o->color, {0, 0}};
  }
  for (int i = 0; i < segments; ++i) {
    const int b = 2 * i, q[6] = {b, b + 1, b + 2, b + 1, b + 3, b + 2};
    memcpy(idx + 6 * i, q, sizeof q);
  }
  SDL_SetRenderDrawBlendMode(r, SDL_BLENDMODE_BLEND);
  SDL_RenderGeometry(r, NULL, v, 2 * (segments + 1), idx, 6 * segments);
}

int main(int argc, char** argv) {
  if (argc < 4) {
    fprintf(stderr, "usage: ref_menu DIR FRAMES FILE [LABEL]\n");
    return 2;
  }
  const char* dir = argv[1];
  const int asTexture = getenv("ROUNDED_AS") && strcmp(getenv("ROUNDED_AS"), "texture") == 0;
  const int frames = atoi(argv[2]);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return 1;
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "1");
  SDL_Window* win = SDL_CreateWindow("reference", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, 1280, 720,
                                     SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
  SDL_Renderer* r = win ? SDL_CreateRenderer(win, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC) : NULL;
  if (!r) return 1;
  SDL_RenderSetLogicalSize(r, 1920, 1080);

  char path[4096];
  snprintf(path, sizeof path, "%s/draws.txt", dir);
  FILE* in = fopen(path, "r");
  if (!in) {
    fprintf(stderr, "ref_menu: cannot read %s\n", path);
    return 1;
  }
  SDL_Texture* images[4096] = {0};
  int imageW[4096] = {0}, imageH[4096] = {0};
  int count = 0, cap = 256, draws = 0, nextRounded = 4095;
  Op* ops = malloc(sizeof(Op) * cap);
  char line[1024];
  while (fgets(line, sizeof line, in)) {
    Op o;
    memset(&o, 0, sizeof o);
    int id, w, h, opaque, fx, fy, cr, cg, cb, ca;
    float x, y, fw, fh, rad, fill, sx, sy, sw, sh, angle;
    if (sscanf(line, "image %d %d %d %d", &id, &w, &h, &opaque) == 4 && id >= 0 && id < 2048) {
      images[id] = loadImage(r, dir, id, w, h, opaque);
      imageW[id] = w, imageH[id] = h;
      continue;
    }
    if (sscanf(line, "copy %d %f %f %f %f %f %d %d %d %d %d %d %f %f %f %f", &id, &x, &y, &fw, &fh, &angle, &fx, &fy,
               &cr, &cg, &cb, &ca, &sx, &sy, &sw, &sh) == 16 && id >= 0 && id < 2048 && images[id]) {
      o.kind = COPY, o.image = id, o.dst = (SDL_FRect){x, y, fw, fh}, o.angle = angle;
      o.flip = (fx ? SDL_FLIP_HORIZONTAL : 0) | (fy ? SDL_FLIP_VERTICAL : 0);
      o.color = (SDL_Color){cr, cg, cb, ca};
      o.hasSrc = sx != 0 || sy != 0 || sw != 1 || sh != 1;
      o.src = (SDL_Rect){(int)(sx * imageW[id]), (int)(sy * imageH[id]), (int)(sw * imageW[id]), (int)(sh * imageH[id])};
      if (o.src.w < 1) o.src.w = 1;
      if (o.src.h < 1) o.src.h = 1;
    } else if (sscanf(line, "rect %f %f %f %f %d %d %d %d", &x, &y, &fw, &fh, &cr, &cg, &cb, &ca) == 8) {
      o.kind = RECT, o.dst = (SDL_FRect){x, y, fw, fh}, o.color = (SDL_Color){cr, cg, cb, ca};
    } else if (sscanf(line, "rounded %f %f %f %f %f %d %d %d %d %f", &x, &y, &fw, &fh, &rad, &cr, &cg, &cb, &ca, &fill) ==
               10) {
      if (!asTexture) {
        o.kind = ROUNDED, o.color = (SDL_Color){cr, cg, cb, ca};
        roundedFan(&o, x, y, fw, fh, rad, fill);
      } else {
      /* Made at the size it is drawn on the 1920x1080 canvas, then copied like any image. */
      const int slot = nextRounded--; /* from the top: recorded image ids count up from 0 */
      if (slot < 2048) continue;
      images[slot] = roundedTexture(r, (int)(fw + 0.5f), (int)(fh + 0.5f), rad, (SDL_Color){cr, cg, cb, ca}, fill);
      imageW[slot] = (int)(fw + 0.5f), imageH[slot] = (int)(fh + 0.5f);
      o.kind = COPY, o.image = slot, o.dst = (SDL_FRect){x, y, fw, fh}, o.color = (SDL_Color){255, 255, 255, 255};
      }
    } else if (sscanf(line, "ring %f %f %f %f %d %d %d %d %f", &x, &y, &fw, &fh, &cr, &cg, &cb, &ca, &fill) == 9) {
      o.kind = RING, o.cx = x, o.cy = y, o.outer = fw, o.inner = fh, o.color = (SDL_Color){cr, cg, cb, ca}, o.fill = fill;
    } else if (sscanf(line, "clear %d %d %d %d", &cr, &cg, &cb, &ca) == 4) {
      o.kind = CLEAR, o.color = (SDL_Color){cr, cg, cb, ca};
    } else if (strncmp(line, "clip none", 9) == 0) {
      o.kind = NOCLIP;
    } else if (sscanf(line, "clip %d %d %d %d", &o.clip.x, &o.clip.y, &o.clip.w, &o.clip.h) == 4) {
      o.kind = CLIP;
    } else {
      continue;
    }
    if (count == cap) ops = realloc(ops, sizeof(Op) * (cap *= 2));
    ops[count++] = o;
    if (o.kind != CLIP && o.kind != NOCLIP) ++draws;
  }
  fclose(in);

  const double cpu0 = now(CLOCK_PROCESS_CPUTIME_ID), wall0 = now(CLOCK_MONOTONIC);
  double last = wall0;
  for (int f = 0; f < frames; ++f) {
    SDL_Event e;
    while (SDL_PollEvent(&e)) {
    }
    for (int i = 0; i < count; ++i) {
      const Op* o = &ops[i];
      switch (o->kind) {
        case CLEAR:
          SDL_SetRenderDrawColor(r, o->color.r, o->color.g, o->color.b, o->color.a);
          SDL_RenderClear(r);
          break;
        case COPY: {
          SDL_Texture* t = images[o->image];
          SDL_SetTextureColorMod(t, o->color.r, o->color.g, o->color.b);
          SDL_SetTextureAlphaMod(t, o->color.a);
          if (o->angle == 0 && o->flip == 0) SDL_RenderCopyF(r, t, o->hasSrc ? &o->src : NULL, &o->dst);
          else SDL_RenderCopyExF(r, t, o->hasSrc ? &o->src : NULL, &o->dst, o->angle, NULL, (SDL_RendererFlip)o->flip);
          break;
        }
        case ROUNDED:
          SDL_SetRenderDrawBlendMode(r, o->color.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
          SDL_RenderGeometry(r, NULL, o->fan, o->fanVerts, o->fanIdx, o->fanIdxCount);
          break;
        case RECT:
          SDL_SetRenderDrawBlendMode(r, o->color.a == 255 ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
          SDL_SetRenderDrawColor(r, o->color.r, o->color.g, o->color.b, o->color.a);
          SDL_RenderFillRectF(r, &o->dst);
          break;
        case RING: ring(r, o); break;
        case CLIP: SDL_RenderSetClipRect(r, &o->clip); break;
        case NOCLIP: SDL_RenderSetClipRect(r, NULL); break;
      }
    }
    SDL_RenderPresent(r);
    /* Paced to 60 frames a second when vsync does not, as the game is. */
    const double t = now(CLOCK_MONOTONIC), left = 1.0 / 60 - (t - last);
    if (left > 0) SDL_Delay((Uint32)(left * 1000));
    last = now(CLOCK_MONOTONIC);
  }
  const double cpu = now(CLOCK_PROCESS_CPUTIME_ID) - cpu0, wall = now(CLOCK_MONOTONIC) - wall0;
  FILE* out = fopen(argv[3], "a");
  if (!out) return 1;
  fprintf(out, "{\"label\": \"%s\", \"frames\": %d, \"cpuMsPerFrame\": %g, \"drawCallsPerFrame\": %d, \"wallMsPerFrame\": %g}\n",
          argc > 4 ? argv[4] : "reference-menu", frames, cpu * 1000 / frames, draws, wall * 1000 / frames);
  fclose(out);
  free(ops);
  SDL_Quit();
  return 0;
}
