#include "engine/Ui.h"

#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>

#include "engine/App.h"
#include "engine/Physics.h"
#include "engine/UiControls.h"

namespace engine {

void Canvas::awake() {
  auto& t = gameObject().transform();
  if (t.size.x == 0 && t.size.y == 0) {
    t.size = {kReferenceWidth, kReferenceHeight};
    t.localPosition = {kReferenceWidth / 2, kReferenceHeight / 2};
  }
}

Rect screenRect(const GameObject& obj) {
  const Vec2 c = obj.worldPosition();
  const Vec2 s = obj.worldScale();
  const float w = obj.transform().size.x * s.x, h = obj.transform().size.y * s.y;
  return {c.x - w / 2, c.y - h / 2, w, h};
}

void UiLabel::setText(std::string t) {
  if (t == text_) return;
  text_ = std::move(t);
  textChanged_ = true;
}

void UiLabel::onDestroy() { cache_.reset(); }

Rect UiLabel::textRect(const Rect& r, const Texture& t) const {
  const float w = static_cast<float>(t.knownWidth()), h = static_cast<float>(t.knownHeight());
  float x = r.x;
  if (align == Align::Center) x = r.x + (r.w - w) / 2;
  else if (align == Align::Right) x = r.x + r.w - w;
  return {x, r.y + (r.h - h) / 2, w, h};
}

namespace {

// Start of the UTF-8 code point before byte `end`.
size_t previousCodePoint(const std::string& s, size_t end) {
  size_t i = end;
  while (i > 0) {
    --i;
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) break;
  }
  return i;
}

}  // namespace

int UiLabel::fittedSize(RenderContext& ctx, std::string& shown) const {
  shown = text_;
  const Vec2 box = gameObject().transform().size;
  const int maxW = static_cast<int>(box.x), maxH = static_cast<int>(box.y);
  if (maxW <= 0 || maxH <= 0) return fontSize;
  const bool multiLine = text_.find('\n') != std::string::npos;
  const int smallest = std::max(4, static_cast<int>(static_cast<float>(fontSize) * std::clamp(minShrink, 0.f, 1.f)));
  // A slightly smaller single line reads better than a wrapped one: tried first.
  if (!multiLine)
    for (int size = fontSize; size >= std::max(smallest, fontSize * 7 / 8); size -= std::max(1, size / 16)) {
      TTF_Font* f = ctx.font(size, bold);
      int w = 0, h = 0;
      if (f && TTF_SizeUTF8(f, text_.c_str(), &w, &h) == 0 && w <= maxW && h <= maxH) return size;
    }
  int size = fontSize;
  for (;; size = std::max(smallest, size - std::max(1, size / 16))) {
    TTF_Font* f = ctx.font(size, bold);
    if (!f) return fontSize;
    int w = 0, h = 0;
    const bool measured = TTF_SizeUTF8(f, text_.c_str(), &w, &h) == 0;
    if (measured && !multiLine && w <= maxW && h <= maxH) return size;
    if (wrap && (multiLine || w > maxW)) {
      // Wrapped lines: measured as SDL_ttf lays them out.
      TTF_SetFontWrappedAlign(f, TTF_WRAPPED_ALIGN_LEFT);
      if (SDL_Surface* s = TTF_RenderUTF8_Blended_Wrapped(f, text_.c_str(), SDL_Color{0, 0, 0, 255}, static_cast<Uint32>(maxW))) {
        const bool fits = s->w <= maxW && s->h <= maxH;
        SDL_FreeSurface(s);
        if (fits) return size;
      }
    }
    if (size == smallest) break;
  }
  if (wrap) return size;
  // One line that is still too wide at the smallest size: cut at a code point, end with "…".
  TTF_Font* f = ctx.font(size, bold);
  size_t end = text_.size();
  while (end > 0) {
    end = previousCodePoint(text_, end);
    shown = text_.substr(0, end);
    while (!shown.empty() && shown.back() == ' ') shown.pop_back();
    shown += "\u2026";
    int w = 0, h = 0;
    if (TTF_SizeUTF8(f, shown.c_str(), &w, &h) == 0 && w <= maxW) break;
  }
  return size;
}

SDL_Surface* UiLabel::renderSurface(RenderContext& ctx) const {
  std::string shown;
  TTF_Font* f = ctx.font(fittedSize(ctx, shown), bold);
  if (!f) return nullptr;
  SDL_Color c{color.r, color.g, color.b, color.a};
  // Text is outside input: SDL_ttf only ever draws it, so any bytes are safe here.
  int w = 0, h = 0;
  const bool oneLine = shown.find('\n') == std::string::npos && TTF_SizeUTF8(f, shown.c_str(), &w, &h) == 0 &&
                       w <= static_cast<int>(gameObject().transform().size.x);
  // A wrapped surface is as wide as the wrap width; text that fits on one line is drawn
  // unwrapped, so its texture is as small as the text.
  if (wrap && !oneLine && gameObject().transform().size.x > 0) {
    TTF_SetFontWrappedAlign(f, align == Align::Left ? TTF_WRAPPED_ALIGN_LEFT
                               : align == Align::Right ? TTF_WRAPPED_ALIGN_RIGHT
                                                       : TTF_WRAPPED_ALIGN_CENTER);
    return TTF_RenderUTF8_Blended_Wrapped(f, shown.c_str(), c, static_cast<Uint32>(gameObject().transform().size.x));
  }
  return TTF_RenderUTF8_Blended(f, shown.c_str(), c);
}

Texture* UiLabel::rendered(RenderContext& ctx) {
  if (text_.empty()) return nullptr;
  const Vec2 box = gameObject().transform().size;
  const Look look{fontSize, static_cast<int>(box.x), static_cast<int>(box.y), minShrink, wrap, bold, color, align};
  if (cache_ && !textChanged_ && look == cachedLook_) return cache_.get();
  SDL_Surface* s = renderSurface(ctx);
  if (!s) return nullptr;
  cache_ = Texture::fromSurface(s, "label");
  cachedLook_ = look;
  textChanged_ = false;
  return cache_.get();
}

std::optional<Rect> UiLabel::inkRect(RenderContext& ctx) {
  Texture* t = rendered(ctx);
  if (!t) return std::nullopt;
  const Rect at = textRect(screenRect(gameObject()), *t);
  SDL_Surface* s = renderSurface(ctx);
  if (!s) return std::nullopt;
  int left = s->w, right = -1, top = s->h, bottom = -1;
  if (SDL_LockSurface(s) == 0) {
    const Uint32 amask = s->format->Amask;
    for (int y = 0; y < s->h; ++y) {
      const auto* row = reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(s->pixels) + y * s->pitch);
      for (int x = 0; x < s->w; ++x)
        if (row[x] & amask) {
          left = std::min(left, x);
          right = std::max(right, x);
          top = std::min(top, y);
          bottom = std::max(bottom, y);
        }
    }
    SDL_UnlockSurface(s);
  }
  SDL_FreeSurface(s);
  if (right < 0) return std::nullopt;  // only spaces
  return Rect{at.x + static_cast<float>(left), at.y + static_cast<float>(top), static_cast<float>(right - left + 1),
              static_cast<float>(bottom - top + 1)};
}

void UiButton::click() {
  if (!interactable || !isActiveAndEnabled()) return;
  if (const SoundClipPtr& s = app().ui().clickSound) app().audio().play(*s, false, app().ui().clickVolume);
  // Listeners may change the list (a panel closing itself); run a copy.
  auto copy = listeners_;
  for (auto& l : copy) l();
}

void UiButton::pointerUp(Vec2, bool inside) {
  if (inside) click();
}

void UiButton::lateUpdate() {
  if (interactable != shownInteractable_) showInteractable(interactable);
}

void UiButton::showInteractable(bool on) {
  shownInteractable_ = on;
  if (on) {
    for (auto& [c, color] : undimmed_) {
      if (auto* img = dynamic_cast<UiImage*>(c)) img->color = color;
      else if (auto* label = dynamic_cast<UiLabel*>(c)) label->color = color;
    }
    undimmed_.clear();
    return;
  }
  // The panel turns grey; everything on it fades to half.
  auto dim = [this](GameObject& o, auto& self) -> void {
    for (const auto& comp : o.components()) {
      Component* c = comp.get();
      Color* color = nullptr;
      if (auto* img = dynamic_cast<UiImage*>(c)) color = &img->color;
      else if (auto* label = dynamic_cast<UiLabel*>(c)) color = &label->color;
      if (!color) continue;
      undimmed_.push_back({c, *color});
      if (&o == &gameObject()) {
        const auto grey = static_cast<uint8_t>((color->r * 30 + color->g * 59 + color->b * 11) / 100);
        const auto mix = [grey](uint8_t v) { return static_cast<uint8_t>((v + 3 * grey) / 4); };
        *color = {mix(color->r), mix(color->g), mix(color->b), static_cast<uint8_t>(color->a * 3 / 5)};
      } else {
        color->a = static_cast<uint8_t>(color->a / 2);
      }
    }
    for (const auto& ch : o.children()) self(*ch, self);
  };
  dim(gameObject(), dim);
}

namespace {

bool isCanvasRoot(const GameObject& o) { return o.getComponent<Canvas>() != nullptr; }

// Hit test of one UI subtree, topmost (last drawn) first.
bool hitTest(GameObject& obj, Vec2 p, GameObject*& hit) {
  if (!obj.activeInHierarchy()) return false;
  const bool masked = obj.getComponent<UiMask>() != nullptr;
  if (masked && !screenRect(obj).contains(p)) return false;
  const auto& ch = obj.children();
  for (auto it = ch.rbegin(); it != ch.rend(); ++it)
    if (hitTest(**it, p, hit)) return true;
  if (auto* img = obj.getComponent<UiImage>(); img && img->enabled() && img->raycastTarget && screenRect(obj).contains(p)) {
    hit = &obj;
    return true;
  }
  if (auto* ctl = obj.getComponent<UiControl>(); ctl && ctl->enabled() && screenRect(obj).contains(p)) {
    hit = &obj;
    return true;
  }
  return false;
}

template <class F>
void forEachRoot(App& app, F&& f) {
  if (app.activeScene())
    for (const auto& r : app.activeScene()->roots()) f(*r);
  for (const auto& r : app.persistentRoots()) f(*r);
}

}  // namespace

UiControl* UiSystem::controlAt(Vec2 point, GameObject** blocker) const {
  // Canvases in reverse draw order: highest sort order first.
  GameObject* best = nullptr;
  int bestOrder = INT32_MIN;
  forEachRoot(app_, [&](GameObject& root) {
    auto* canvas = root.getComponent<Canvas>();
    if (!canvas || !root.activeInHierarchy()) return;
    const int order = canvas->sortOrder + (canvas->behindWorld ? -100000 : 0);
    if (order < bestOrder) return;
    GameObject* hit = nullptr;
    if (hitTest(root, point, hit) && hit && order >= bestOrder) {
      best = hit;
      bestOrder = order;
    }
  });
  if (blocker) *blocker = best;
  for (GameObject* o = best; o; o = o->parent()) {
    if (auto* ctl = o->getComponent<UiControl>(); ctl && ctl->isActiveAndEnabled()) return ctl;
    if (isCanvasRoot(*o)) break;
  }
  return nullptr;
}

void UiSystem::forget(UiControl* c) {
  pressed_.erase(std::remove_if(pressed_.begin(), pressed_.end(), [&](const Press& p) { return p.control == c; }),
                 pressed_.end());
}

bool UiSystem::handOverDrag(Press& press, Vec2 at, bool simulated) {
  constexpr float kDragStart = 24;  // reference pixels of travel before a tap becomes a drag
  UiControl* c = press.control;
  if (c->keepsDrags()) return false;
  const Vec2 travel = at - press.downAt;
  if (travel.x * travel.x + travel.y * travel.y < kDragStart * kDragStart) return false;
  for (GameObject* o = c->gameObject().parent(); o; o = o->parent()) {
    auto* s = o->getComponent<UiControl>();
    if (!s || !s->isActiveAndEnabled() || !s->interactable || !s->takesDragFromChild(travel)) continue;
    c->pressed_ = false;
    c->pointerSimulated_ = s->pointerSimulated_ = simulated;
    c->pointerUp(at, false);  // the tap is cancelled
    press.control = s;
    s->pressed_ = true;
    s->pointerDown(press.downAt);
    s->pointerMove(at);
    return true;
  }
  return false;
}

void UiSystem::process(const Input& input) {
  for (const Touch& t : input.touches()) {
    auto it = std::find_if(pressed_.begin(), pressed_.end(), [&](const Press& p) { return p.finger == t.fingerId; });
    switch (t.phase) {
      case TouchPhase::Began:
        if (it == pressed_.end()) {
          UiControl* c = controlAt(t.position);
          if (c && c->interactable) {
            c->pressed_ = true;
            pressed_.push_back({t.fingerId, c, t.position});
            c->pointerSimulated_ = t.simulated;
            c->pointerDown(t.position);
          }
        }
        break;
      case TouchPhase::Moved:
      case TouchPhase::Stationary:
        if (it != pressed_.end() && it->control && !handOverDrag(*it, t.position, t.simulated)) {
          it->control->pointerSimulated_ = t.simulated;
          it->control->pointerMove(t.position);
        }
        break;
      case TouchPhase::Ended:
      case TouchPhase::Cancelled:
        if (it != pressed_.end()) {
          UiControl* c = it->control;
          pressed_.erase(it);
          if (c) {
            c->pressed_ = false;
            const bool inside = t.phase == TouchPhase::Ended && c->isActiveAndEnabled() &&
                                screenRect(c->gameObject()).contains(t.position);
            c->pointerSimulated_ = t.simulated;
            c->pointerUp(t.position, inside);
          }
        }
        break;
    }
  }
  if (input.wheelDelta() != 0) {
    // The wheel goes to the innermost control under the pointer that keeps its own drags
    // (a scroll view), passing over buttons in its rows.
    GameObject* hit = nullptr;
    controlAt(input.pointer(), &hit);
    for (GameObject* q = hit; q; q = q->parent())
      if (auto* ctl = q->getComponent<UiControl>(); ctl && ctl->isActiveAndEnabled() && ctl->keepsDrags()) {
        ctl->wheel(input.wheelDelta());
        break;
      }
  }
}

const std::vector<Rect>& UiBars::onScreen(const Rect& element) {
  const Vec2 size = gameObject().transform().size;
  const float sx = size.x > 0 ? element.w / size.x : 1, sy = size.y > 0 ? element.h / size.y : 1;
  screen_.resize(bars.size());
  for (size_t i = 0; i < bars.size(); ++i)
    screen_[i] = {element.x + bars[i].x * sx, element.y + bars[i].y * sy, bars[i].w * sx, bars[i].h * sy};
  return screen_;
}

// ---- Drawing ---------------------------------------------------------------

namespace {

bool overlaps(const Rect& r, const SDL_Rect& clip) {
  return r.x < clip.x + clip.w && r.x + r.w > clip.x && r.y < clip.y + clip.h && r.y + r.h > clip.y;
}

// Which part of a frame a walk draws. A modal layer is a flat fill over the whole screen (a
// dimmer) with the modal's content above it; the backdrop is everything drawn up to and
// including the topmost such fill, the foreground everything after it.
struct Walk {
  enum Part { Everything, Backdrop, Foreground } part = Everything;
  const GameObject* split = nullptr;  // the dimmer that ends the backdrop
  bool reached = false;               // the split's fill was passed
  // Drawing everything: the topmost dimmer seen so far and the digest just after its fill.
  const GameObject* dimmer = nullptr;
  uint64_t dimmerDigest = 0;
  bool drawing() const { return part != Foreground || reached; }
  bool done() const { return part == Backdrop && reached; }
};

bool coversScreen(const Rect& r) {
  return r.x <= 0 && r.y <= 0 && r.x + r.w >= kReferenceWidth && r.y + r.h >= kReferenceHeight;
}

// `clip`: the intersection of the masks above, or nullptr when none. What lies wholly outside
// it is not drawn: an element by its own rectangle, and a row of a vertical layout (a scroll
// list's rows) with everything in it, since a row keeps its content inside itself.
void drawUi(GameObject& obj, RenderContext& ctx, const SDL_Rect* clip, Walk& walk) {
  if (walk.done() || !obj.activeInHierarchy()) return;
  const Rect r = screenRect(obj);
  // A turned image reaches past its rectangle: only upright ones are culled.
  auto* img = obj.getComponent<UiImage>();
  if (walk.drawing() && img && img->enabled() && (!clip || overlaps(r, *clip) || obj.worldRotation() != 0)) {
    if (img->sprite && !ctx.prepare(*img->sprite)) {
      // Still decoding (or undecodable): nothing to draw this frame.
    } else if (img->sprite) {
      if (img->next) ctx.askAhead(*img->next);
      Rect dst = r;
      if (img->preserveAspect && img->sprite->width() > 0 && img->sprite->height() > 0) {
        const float aspect = static_cast<float>(img->sprite->width()) / img->sprite->height();
        if (r.w / r.h > aspect) {
          dst.w = r.h * aspect;
          dst.x = r.x + (r.w - dst.w) / 2;
        } else {
          dst.h = r.w / aspect;
          dst.y = r.y + (r.h - dst.h) / 2;
        }
      }
      if (img->fillAmount < 1) {
        const float f = std::clamp(img->fillAmount, 0.f, 1.f);
        Rect src{0, 0, f, 1};
        dst.w *= f;
        if (f > 0) ctx.drawTexture(*img->sprite, dst, obj.worldRotation(), false, false, img->color, &src);
      } else {
        ctx.drawTexture(*img->sprite, dst, obj.worldRotation(), false, false, img->color);
      }
    } else if (img->circle && img->ringWidth > 0) {
      const float radius = std::min(r.w, r.h) / 2;
      ctx.fillRing(r.center(), radius, radius - img->ringWidth, img->color, img->fillAmount);
    } else if (img->circle) {
      ctx.fillCircle(r.center(), std::min(r.w, r.h) / 2, img->color);
    } else if (img->cornerRadius > 0) {
      ctx.fillRoundedRect(r, img->cornerRadius, img->color, img->fillAmount);
    } else {
      Rect f = r;
      f.w *= std::clamp(img->fillAmount, 0.f, 1.f);
      ctx.fillRect(f, img->color);
      if (walk.part == Walk::Everything && !clip && img->color.a > 0 && coversScreen(f) && obj.worldRotation() == 0) {
        walk.dimmer = &obj;
        walk.dimmerDigest = ctx.digest();
      }
    }
  }
  if (&obj == walk.split) {
    walk.reached = true;
    if (walk.done()) return;
  }
  if (!walk.drawing()) {
    // Before the split: only the way down to it (and the masks on that way) matters.
  } else {
    if (auto* bars = obj.getComponent<UiBars>(); bars && bars->enabled() && (!clip || overlaps(r, *clip)))
      ctx.fillRects(bars->onScreen(r), bars->color);
    if (auto* label = obj.getComponent<UiLabel>(); label && label->enabled()) {
      // Text may run past its rectangle: once drawn, a label is culled by its text's own size.
      const Texture* known = label->cached();
      if (!clip || overlaps(known ? label->textRect(r, *known) : r, *clip))
        if (Texture* t = label->rendered(ctx)) ctx.drawTexture(*t, label->textRect(r, *t));
    }
  }
  if (obj.children().empty()) return;
  const bool masked = obj.getComponent<UiMask>() != nullptr;
  SDL_Rect inner;
  if (masked) {
    inner = {static_cast<int>(r.x), static_cast<int>(r.y), static_cast<int>(r.w), static_cast<int>(r.h)};
    if (clip && !SDL_IntersectRect(&inner, clip, &inner)) return;  // nothing of it shows
    ctx.setClip(&inner);
  }
  const SDL_Rect* childClip = masked ? &inner : clip;
  const bool rows = childClip && obj.getComponent<VerticalLayout>() != nullptr;
  for (const auto& ch : obj.children()) {
    if (walk.done()) return;
    if (rows && ch->activeInHierarchy() && !overlaps(screenRect(*ch), *childClip)) continue;
    drawUi(*ch, ctx, childClip, walk);
  }
  if (masked && !walk.done()) ctx.setClip(clip);
}

void collectSprites(GameObject& obj, std::vector<SpriteRenderer*>& out) {
  if (!obj.activeInHierarchy() || obj.getComponent<Canvas>()) return;
  if (auto* s = obj.getComponent<SpriteRenderer>(); s && s->enabled() && s->sprite) out.push_back(s);
  for (const auto& ch : obj.children()) collectSprites(*ch, out);
}

// A stable insertion sort: the lists are short, and std::stable_sort would allocate a buffer.
template <class T, class Less>
void sortStable(std::vector<T>& v, Less less) {
  for (size_t i = 1; i < v.size(); ++i) {
    T x = v[i];
    size_t j = i;
    for (; j > 0 && less(x, v[j - 1]); --j) v[j] = v[j - 1];
    v[j] = x;
  }
}

int drawOrder(const Canvas* c) { return (c->behindWorld ? -100000 : 0) + c->sortOrder; }

}  // namespace

namespace {

// One pass over the frame's layers in draw order: canvases behind the world, world sprites,
// the other canvases. Lists come from drawScene.
void drawLayers(App& app, RenderContext& ctx, const std::vector<Canvas*>& canvases,
                const std::vector<SpriteRenderer*>& sprites, Walk& walk) {
  if (walk.part != Walk::Foreground) ctx.clear({16, 32, 72, 255});
  ctx.setClip(nullptr);
  for (Canvas* c : canvases)
    if (c->behindWorld) drawUi(c->gameObject(), ctx, nullptr, walk);
  if (walk.done()) return;
  if (Camera* cam = app.mainCamera(); cam && walk.drawing()) {
    const float ppu = cam->pixelsPerUnit();
    for (SpriteRenderer* s : sprites) {
      GameObject& o = s->gameObject();
      const Vec2 sc = o.worldScale();
      const Vec2 c = cam->worldToScreen(o.worldPosition());
      const float w = s->size.x * std::fabs(sc.x) * ppu, h = s->size.y * std::fabs(sc.y) * ppu;
      float angle = -o.worldRotation();  // the world turns counter-clockwise, the screen clockwise
      bool flipY = false;
      if (s->keepUpright) {
        float a = std::fmod(o.worldRotation(), 360.f);
        if (a < 0) a += 360.f;
        flipY = a > 90.f && a < 270.f;
      }
      ctx.drawTexture(*s->sprite, {c.x - w / 2, c.y - h / 2, w, h}, angle, s->flipX, flipY, s->color);
    }
  }
  for (Canvas* c : canvases)
    if (!c->behindWorld) drawUi(c->gameObject(), ctx, nullptr, walk);
}

}  // namespace

bool drawScene(App& app, RenderContext& ctx, bool skipUnchanged) {
  std::vector<Canvas*>& canvases = ctx.canvasScratch();
  std::vector<SpriteRenderer*>& sprites = ctx.spriteScratch();
  canvases.clear();
  sprites.clear();
  forEachRoot(app, [&](GameObject& root) {
    if (!root.activeInHierarchy()) return;
    if (auto* c = root.getComponent<Canvas>()) canvases.push_back(c);
    else collectSprites(root, sprites);
  });
  sortStable(canvases, [](Canvas* a, Canvas* b) { return drawOrder(a) < drawOrder(b); });
  sortStable(sprites, [](SpriteRenderer* a, SpriteRenderer* b) { return a->sortingOrder < b->sortingOrder; });
  Walk walk;
  if (!ctx.backdropSupported() && !skipUnchanged) {
    drawLayers(app, ctx, canvases, sprites, walk);
    if (ctx.dry()) return false;
    ctx.shownFrameDigest = 0;  // drawn without its digest
    return true;
  }
  // While a modal layer shows, what lies under it is drawn once into a texture and copied while
  // it stays the same: a dry pass gives the frame's digest up to the dimmer, and a backdrop
  // whose digest differs is drawn anew (the first frame of a change draws directly, so a
  // backdrop that changes every frame costs no copy).
  const bool dry = ctx.dry();
  ctx.setDry(true);
  ctx.resetDigest();
  drawLayers(app, ctx, canvases, sprites, walk);
  ctx.setDry(dry);
  const uint64_t output = ctx.outputKey();
  const uint64_t frame = (ctx.digest() ^ output) | 1;  // never 0, which means none shown
  if (dry) {
    if (ctx.backdropSupported()) ctx.lastBackdropDigest = walk.dimmer ? walk.dimmerDigest ^ output : 0;
    return false;
  }
  if (skipUnchanged && frame == ctx.shownFrameDigest) return false;
  ctx.shownFrameDigest = frame;
  if (!ctx.backdropSupported()) {
    Walk all;
    drawLayers(app, ctx, canvases, sprites, all);
    return true;
  }
  const uint64_t key = walk.dimmer ? walk.dimmerDigest ^ output : 0;
  const bool steady = walk.dimmer && key == ctx.lastBackdropDigest;
  ctx.lastBackdropDigest = key;
  if (!walk.dimmer) ctx.dropBackdrop();  // a modal closed: its memory goes
  if (walk.dimmer) {
    Walk split;
    split.split = walk.dimmer;
    bool kept = ctx.backdropHolds(key);
    if (!kept && steady && ctx.beginBackdrop()) {
      split.part = Walk::Backdrop;
      ctx.resetDigest();
      drawLayers(app, ctx, canvases, sprites, split);
      // Keyed by what was drawn: an image that arrived since the dry pass shows next frame's
      // digest to differ, and the backdrop is drawn again.
      ctx.endBackdrop(split.reached ? ctx.digest() ^ output : 0);
      split.reached = false;
      kept = true;
    }
    if (kept) {
      ctx.drawBackdrop();
      split.part = Walk::Foreground;
      drawLayers(app, ctx, canvases, sprites, split);
      return true;
    }
  }
  Walk all;
  drawLayers(app, ctx, canvases, sprites, all);
  return true;
}

}  // namespace engine
