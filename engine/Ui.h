#pragma once
// Screen-space UI: canvases laid out in reference pixels (1920x1080), images, labels,
// buttons, and the pointer handling that gives UI controls touches first.
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "engine/Audio.h"
#include "engine/Input.h"
#include "engine/Object.h"
#include "engine/Render.h"

namespace engine {

// Root of a UI tree. Children are positioned by their centre relative to their parent's
// centre, y down, in reference pixels; Transform::size is each element's width and height.
class Canvas : public Component {
  POUNCEO_COMPONENT(Canvas)
 public:
  int sortOrder = 0;
  bool behindWorld = false;  // drawn before world sprites (full-screen backgrounds)
  void awake() override;
};

// The on-screen rectangle of a UI element, from its transform.
Rect screenRect(const GameObject& obj);

class UiImage : public Component {
  POUNCEO_COMPONENT(UiImage)
 public:
  TexturePtr sprite;       // none: a flat (optionally rounded) shape in `color`
  // The image the screen shows next in its place or on its next page: while this one is shown
  // it decodes in the background, so the next screen appears whole.
  TexturePtr next;
  Color color;
  float cornerRadius = 0;  // for flat shapes
  float fillAmount = 1;    // share shown, from the left
  bool preserveAspect = false;
  bool raycastTarget = true;
  bool circle = false;     // flat shape drawn as a circle
  float ringWidth = 0;     // with circle: a ring this thick whose arc is fillAmount, clockwise from the top
};

class UiLabel : public Component {
  POUNCEO_COMPONENT(UiLabel)
 public:
  enum class Align { Left, Center, Right };
  const std::string& text() const { return text_; }
  void setText(std::string t);
  int fontSize = 48;
  bool bold = false;
  Color color;
  Align align = Align::Center;
  bool wrap = true;  // wrap at the element's width
  // Text never runs out of its element: it is drawn smaller, down to this share of fontSize,
  // until it fits; what still does not fit on one unwrapped line is cut with an ellipsis.
  float minShrink = 0.6f;
  void onDestroy() override;
  // Rendered texture for the current text, made on demand.
  Texture* rendered(RenderContext& ctx);
  // The texture drawn for the current text and look, if it was made already.
  const Texture* cached() const { return cache_ && !textChanged_ ? cache_.get() : nullptr; }
  // Where a text texture goes inside the element's rectangle `r`, by the alignment.
  Rect textRect(const Rect& r, const Texture& t) const;
  // On screen, the box around the pixels the text sets (for layout checks; renders anew).
  std::optional<Rect> inkRect(RenderContext& ctx);

 private:
  // What the cached texture was drawn with; the text itself is tracked by textChanged_.
  struct Look {
    // The element's size decides the fitted type size and the wrapping.
    int fontSize = 0, boxWidth = 0, boxHeight = 0;
    float minShrink = 0;
    bool wrap = false;
    bool bold = false;
    Color color;
    Align align = Align::Center;
    bool operator==(const Look&) const = default;
  };
  std::string text_;
  TexturePtr cache_;
  Look cachedLook_;
  bool textChanged_ = true;
  // The font size at which the text fits the element, and the text cut to its width if needed.
  int fittedSize(RenderContext& ctx, std::string& shown) const;
  SDL_Surface* renderSurface(RenderContext& ctx) const;
};

// Flat rectangles of one colour inside the element (bar charts), drawn in one call. Each bar is
// in reference pixels from the element's top-left corner.
class UiBars : public Component {
  POUNCEO_COMPONENT(UiBars)
 public:
  std::vector<Rect> bars;
  Color color;
  // The bars on screen for the element's rectangle; kept between frames, so drawing allocates
  // only when the number of bars grows.
  const std::vector<Rect>& onScreen(const Rect& element);

 private:
  std::vector<Rect> screen_;
};

// Clips the drawing of its object's children to its rectangle.
class UiMask : public Component {
  POUNCEO_COMPONENT(UiMask)
};

// Base of every control that takes pointer input.
class UiControl : public Component {
 public:
  bool interactable = true;
  virtual void pointerDown(Vec2) {}
  virtual void pointerMove(Vec2) {}
  // `inside`: released over the control.
  virtual void pointerUp(Vec2, bool /*inside*/) {}
  virtual void wheel(float) {}
  bool pressed() const { return pressed_; }
  // Automation and tests set a control's value as a user would; false when it has none of that kind.
  virtual bool setValueText(const std::string&) { return false; }
  virtual bool setValueNumber(float) { return false; }
  virtual bool setValueBool(bool) { return false; }
  // The text a control shows as its value (input fields), if any.
  virtual const std::string* valueText() const { return nullptr; }
  // A press that starts on a tap control inside a scrolling control passes to the scroller once
  // the finger travels along its axis: rows of buttons still scroll. Controls that use drags
  // themselves (sliders, scrollers) keep them.
  virtual bool keepsDrags() const { return false; }
  virtual bool takesDragFromChild(Vec2 /*travel*/) const { return false; }

 protected:
  // Inside pointerDown/Move/Up: the touch they report is simulated (Touch::simulated).
  bool pointerSimulated() const { return pointerSimulated_; }

 private:
  friend class UiSystem;
  bool pressed_ = false;
  bool pointerSimulated_ = false;
};

class UiButton : public UiControl {
  POUNCEO_COMPONENT(UiButton)
 public:
  using Listener = std::function<void()>;
  void addListener(Listener l) { listeners_.push_back(std::move(l)); }
  void clearListeners() { listeners_.clear(); }
  // As a click would: runs every listener when interactable and active.
  void click();
  void pointerUp(Vec2, bool inside) override;
  // A button that cannot be pressed looks it: greyed and faded, its content too.
  void lateUpdate() override;

 private:
  void showInteractable(bool on);
  std::vector<Listener> listeners_;
  bool shownInteractable_ = true;
  std::vector<std::pair<Component*, Color>> undimmed_;  // colours to restore
};

class UiSystem {
 public:
  explicit UiSystem(App& app) : app_(app) { pressed_.reserve(16); }
  // Played by every button press.
  SoundClipPtr clickSound;
  float clickVolume = 0.5f;
  // Routes this frame's touches to the controls under them.
  void process(const Input& input);
  // Topmost control (or blocking element) under a point; nullptr when none.
  UiControl* controlAt(Vec2 point, GameObject** blocker = nullptr) const;
  void forget(UiControl* c);

 private:
  struct Press {
    int finger;
    UiControl* control;
    Vec2 downAt;
  };
  bool handOverDrag(Press& press, Vec2 at, bool simulated);
  App& app_;
  std::vector<Press> pressed_;
};

// Draws the active scene and the persistent objects: canvases behind the world, world
// sprites, then the other canvases. What lies under the topmost full-screen flat fill (a modal's
// dimmer), the fill included, is drawn into a kept texture and copied while a dry pass finds
// its drawing unchanged (see RenderContext::digest).
// With `skipUnchanged`, a frame whose dry pass draws exactly what the frame last drawn to the
// screen drew (RenderContext::shownFrameDigest) is not drawn at all: false, and the caller
// presents nothing, so the screen keeps showing it.
bool drawScene(App& app, RenderContext& ctx, bool skipUnchanged = false);

}  // namespace engine
