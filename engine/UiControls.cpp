/*
 * Builds and runs the interactive UI controls: toggles and their groups, sliders, scroll views,
 * text fields, a row-recycling list and hold-to-press buttons. The visual children of a control
 * are made once by its build(), which the accessors also call, so a control can be used before
 * awake(). Pointer calls change a control's state, and lateUpdate() then compares the size and
 * values last laid out with the current ones and moves the visuals when they differ. The list sits
 * on a scroll view and follows its onValueChanged event. Hold buttons share a per-App register of
 * those enabled, through which a new hint ends older ones and captions give way to hints.
 */
#include "engine/UiControls.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "engine/App.h"
#include "engine/Backend.h"
#include "engine/Localization.h"

namespace engine {

namespace {

// The game's blue and yellow look (the same values as the scene builders' palette).
constexpr Color kNavy{16, 32, 72, 255};
constexpr Color kBlue{40, 96, 220, 255};
constexpr Color kSky{92, 164, 255, 255};
constexpr Color kYellow{255, 208, 40, 255};
constexpr Color kCream{255, 246, 214, 255};
constexpr Color kWhite{255, 255, 255, 255};
// The values of kNavy at less than half opacity, so a placeholder reads as fainter than typed
// text.
constexpr Color kHint{16, 32, 72, 120};

GameObject* makeChild(GameObject& parent, const char* name) {
  GameObject* o = parent.addChild(name);
  return o;
}

// Gives an object a flat shape that lets touches through. A control whose shape should take
// touches itself sets raycastTarget back to true, as the input field does.
UiImage* addShape(GameObject& obj, Color color, float radius) {
  auto* img = obj.addComponent<UiImage>();
  img->color = color;
  img->cornerRadius = radius;
  img->raycastTarget = false;  // the control's own rectangle takes the touch
  return img;
}

// Exact comparison is enough here: lateUpdate() compares a stored copy with its source, so any
// difference at all is a real change. Positions are compared with it too.
bool sameSize(Vec2 a, Vec2 b) { return a.x == b.x && a.y == b.y; }

float clamp01(float v) { return std::clamp(v, 0.f, 1.f); }

}  // namespace

// ---- UTF-8 -----------------------------------------------------------------

std::string sanitizeUtf8(std::string_view s) {
  static constexpr char kReplacement[] = "\xEF\xBF\xBD";
  std::string out;
  // Only a starting capacity: a bad byte is replaced by three, so the result can grow past the
  // input's length.
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    size_t len = 0;
    uint32_t cp = 0;
    if (b0 < 0x80) {
      // len stays 0 for a byte that cannot start a character, such as a stray continuation byte,
      // and that alone marks it invalid below. 0xC0 and 0xC1 are left out because they could only
      // start overlong forms, and bytes above 0xF4 because they would pass U+10FFFF.
      len = 1;
      cp = b0;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
      len = 2;
      cp = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
      len = 3;
      cp = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
      len = 4;
      cp = b0 & 0x07;
    }
    // The length check comes before the loop, so a sequence cut off by the end of the string is
    // rejected without reading past it.
    bool ok = len > 0 && i + len <= s.size();
    // Each continuation byte adds six bits. For E2 82 AC the lead leaves 0x2, the next byte makes
    // it 0x82 and the last 0x20AC.
    for (size_t k = 1; ok && k < len; ++k) {
      const auto b = static_cast<unsigned char>(s[i + k]);
      if ((b & 0xC0) != 0x80) ok = false;
      else cp = (cp << 6) | (b & 0x3F);
    }
    // Overlong forms, surrogates and values past U+10FFFF are invalid too.
    if (ok && ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
               (cp >= 0xD800 && cp <= 0xDFFF)))
      ok = false;
    if (ok) {
      out.append(s.substr(i, len));
      i += len;
    } else {
      // One replacement for each rejected byte, not for each broken sequence: E2 82 at the end of
      // the string gives two, since 82 is then tried on its own and fails as well.
      out += kReplacement;
      ++i;  // resynchronise on the next byte
    }
  }
  return out;
}

// Counts the bytes that are not continuation bytes, which equals the number of code points when
// the text is valid UTF-8. A letter followed by a combining accent counts as two.
size_t utf8Length(std::string_view s) {
  size_t n = 0;
  for (char c : s)
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) ++n;
  return n;
}

void popUtf8CodePoint(std::string& s) {
  // Without this, size() - 1 would wrap around to a huge index.
  if (s.empty()) return;
  size_t i = s.size() - 1;
  while (i > 0 && (static_cast<unsigned char>(s[i]) & 0xC0) == 0x80) --i;
  // Erases from the lead byte to the end, so a letter of several bytes goes as a whole and the
  // string stays valid UTF-8.
  s.erase(i);
}

// Cuts just before the lead byte of the first code point too many, never inside one. With a limit
// of 2, the bytes 61 C3 B1 62 count 1 at index 0 and 2 at index 1, skip index 2 and are cut at
// index 3, which leaves both letters whole.
void truncateUtf8(std::string& s, size_t maxCodePoints) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) {
      if (n == maxCodePoints) {
        s.erase(i);
        return;
      }
      ++n;
    }
  }
}

namespace {

// One line of valid UTF-8 without control characters.
std::string cleanLine(std::string_view raw) {
  // Sanitising first means that what is left can be filtered byte by byte: the bytes of longer
  // characters are all 0x80 or above and never match the control range.
  std::string s = sanitizeUtf8(raw);
  s.erase(std::remove_if(s.begin(), s.end(),
                         [](char c) {
                           // Where char is signed, bytes from 0x80 up are negative and would pass
                           // the test below as control characters, so they are compared unsigned.
                           // Line breaks and tabs are dropped, not turned into spaces.
                           const auto u = static_cast<unsigned char>(c);
                           return u < 0x20 || u == 0x7F;
                         }),
          s.end());
  return s;
}

}  // namespace

// ---- Toggle ----------------------------------------------------------------

void UiToggle::build() {
  // box_ doubles as the mark that the visuals exist, so repeated calls from the accessors and
  // setIsOn() cost nothing.
  if (box_) return;
  auto& t = gameObject().transform();
  // The default size applies only when neither dimension was set; a size with one zero side is
  // kept as given.
  if (t.size.x == 0 && t.size.y == 0) t.size = {120, 120};
  box_ = makeChild(gameObject(), "Box");
  addShape(*box_, kCream, 20);
  checkmark_ = makeChild(*box_, "Checkmark");
  addShape(*checkmark_, kYellow, 14);
  // isOn_ may have been set before the visuals existed, so the checkmark takes its state from it.
  checkmark_->setActive(isOn_);
  GameObject* l = makeChild(gameObject(), "Label");
  label_ = l->addComponent<UiLabel>();
  label_->color = kWhite;
  label_->align = UiLabel::Align::Left;
  label_->wrap = false;
  layoutVisuals();
}

GameObject* UiToggle::checkmark() const {
  const_cast<UiToggle*>(this)->build();
  return checkmark_;
}

UiLabel* UiToggle::label() const {
  const_cast<UiToggle*>(this)->build();
  return label_;
}

void UiToggle::awake() { build(); }

// The smaller dimension sets the box. For 400 by 100 the box is 100 wide and centred at -150, the
// gap is 25, and the caption gets the other 275, centred at 62.5, so that it ends at the right
// edge, 200.
void UiToggle::layoutVisuals() {
  const Vec2 size = gameObject().transform().size;
  laidOutSize_ = size;
  const float side = std::min(size.x, size.y);
  // The box sits at the left end; the caption fills the rest.
  box_->transform().size = {side, side};
  box_->transform().localPosition = {-size.x / 2 + side / 2, 0};
  checkmark_->transform().size = {side * 0.6f, side * 0.6f};
  auto& lt = label_->gameObject().transform();
  const float gap = side * 0.25f;
  lt.size = {std::max(0.f, size.x - side - gap), size.y};
  lt.localPosition = {-size.x / 2 + side + gap + lt.size.x / 2, 0};
  // The floor of 12 keeps the font size usable on a very flat or still unsized toggle.
  label_->fontSize = std::max(12, static_cast<int>(size.y * 0.45f));
}

void UiToggle::lateUpdate() {
  if (!sameSize(laidOutSize_, gameObject().transform().size)) layoutVisuals();
}

void UiToggle::setCaption(std::string text) { label()->setText(std::move(text)); }

void UiToggle::setIsOn(bool on, bool notify) {
  // The checkmark is touched below, and this may be called before awake().
  build();
  // Setting the present value does nothing and notifies nobody, so a listener that sets the same
  // value again cannot loop.
  if (on == isOn_) return;
  isOn_ = on;
  checkmark_->setActive(on);
  // isOn_ is already set when the group turns the others off, so their listeners see this toggle
  // as the one that is on. Those calls come back here with false and do not enter the group again.
  // Their notifications run before this toggle's own.
  if (on && group_) group_->turnedOn(this, notify);
  if (notify) onValueChanged.invoke(on);
}

void UiToggle::click() {
  if (!interactable || !isActiveAndEnabled()) return;
  // In a group that must keep one choice, tapping the chosen toggle does nothing; it goes off when
  // another one is turned on. This rule binds clicks, while setIsOn() can still turn the last one
  // off.
  if (isOn_ && group_ && !group_->allowSwitchOff) return;
  setIsOn(!isOn_, true);
}

void UiToggle::pointerUp(Vec2, bool inside) {
  if (inside) click();
}

bool UiToggle::setValueBool(bool on) {
  setIsOn(on, true);
  return true;
}

// Leaves the old group before joining the new one, so the toggle is listed in one group at a time.
// Null just leaves. A toggle that is already on wins in the group it joins: the others there go
// off, and their listeners are told.
void UiToggle::setGroup(UiToggleGroup* group) {
  if (group_ == group) return;
  if (group_) group_->remove(this);
  group_ = group;
  if (group_) {
    group_->add(this);
    if (isOn_) group_->turnedOn(this, true);
  }
}

// Takes the toggle off the group's list, which holds plain pointers. Clearing group_ makes a
// second call harmless, as the destructor calls this again for a toggle destroyed without it.
void UiToggle::onDestroy() {
  if (group_) group_->remove(this);
  group_ = nullptr;
}

UiToggle::~UiToggle() { onDestroy(); }

// The first toggle that is on, in the order they joined; null when none is.
UiToggle* UiToggleGroup::activeToggle() const {
  for (UiToggle* t : toggles_)
    if (t->isOn()) return t;
  return nullptr;
}

void UiToggleGroup::add(UiToggle* t) {
  if (std::find(toggles_.begin(), toggles_.end(), t) == toggles_.end()) toggles_.push_back(t);
}

void UiToggleGroup::remove(UiToggle* t) { toggles_.erase(std::remove(toggles_.begin(), toggles_.end(), t), toggles_.end()); }

void UiToggleGroup::turnedOn(UiToggle* on, bool notify) {
  // Listeners of the toggles turned off may change the group: work on a copy.
  const auto copy = toggles_;
  for (UiToggle* t : copy)
    if (t != on && t->isOn() && std::find(toggles_.begin(), toggles_.end(), t) != toggles_.end())
      t->setIsOn(false, notify);
}

// The other half of the link: members forget the group, so a toggle that outlives it does not call
// into it from setIsOn() or its own onDestroy().
void UiToggleGroup::onDestroy() {
  for (UiToggle* t : toggles_) t->group_ = nullptr;
  toggles_.clear();
}

UiToggleGroup::~UiToggleGroup() { onDestroy(); }

// ---- Slider ----------------------------------------------------------------

void UiSlider::build() {
  if (background_) return;
  auto& t = gameObject().transform();
  if (t.size.x == 0 && t.size.y == 0) t.size = {640, 96};
  background_ = makeChild(gameObject(), "Background");
  addShape(*background_, kSky, 18);
  GameObject* f = makeChild(*background_, "Fill");
  fill_ = addShape(*f, kYellow, 18);
  handle_ = makeChild(gameObject(), "Handle");
  auto* h = addShape(*handle_, kWhite, 0);
  h->circle = true;
  GameObject* dot = makeChild(*handle_, "Dot");
  auto* d = addShape(*dot, kBlue, 0);
  d->circle = true;
  layoutVisuals();
}

UiImage* UiSlider::fill() const {
  const_cast<UiSlider*>(this)->build();
  return fill_;
}

GameObject* UiSlider::handle() const {
  const_cast<UiSlider*>(this)->build();
  return handle_;
}

void UiSlider::awake() { build(); }

// The bounds are sorted first because std::clamp needs the low one first, and a slider may run
// backwards with minValue above maxValue.
float UiSlider::constrain(float v) const {
  const float lo = std::min(minValue, maxValue), hi = std::max(minValue, maxValue);
  v = std::clamp(v, lo, hi);
  if (wholeNumbers) v = std::round(v);
  return v;
}

// Constrained on each read, so a range changed after the value was set takes effect without
// another setValue().
float UiSlider::value() const { return constrain(value_); }

float UiSlider::normalizedValue() const {
  // An empty range would divide by zero below; the handle rests at the start instead. A reversed
  // range works as it is: from 10 to 0, the value 8 gives -2 / -10 = 0.2.
  if (maxValue == minValue) return 0;
  return clamp01((value() - minValue) / (maxValue - minValue));
}

void UiSlider::setValue(float v, bool notify) {
  // A NaN would pass through std::clamp and stick in value_, so it and the infinities are refused
  // here.
  if (!std::isfinite(v)) return;
  const float old = value();
  value_ = constrain(v);
  layoutVisuals();
  // value_ was constrained before this comparison, so pushing further against an end of the range,
  // or moving within the same whole number, raises no event.
  if (notify && value_ != old) onValueChanged.invoke(value_);
}

void UiSlider::setNormalizedValue(float n, bool notify) {
  if (!std::isfinite(n)) return;
  setValue(minValue + (maxValue - minValue) * clamp01(n), notify);
}

// The number is a normalised position on the view's scrolling axis, vertical first when both are
// on. For vertical, 1 is the top and 0 the bottom. Movement stops first, so that a glide does not
// carry the view off the position just set.
bool UiScrollView::setValueNumber(float v) {
  stopMovement();
  if (vertical) setVerticalNormalizedPosition(v);
  else setHorizontalNormalizedPosition(v);
  return true;
}

bool UiSlider::setValueNumber(float v) {
  if (!std::isfinite(v)) return false;
  setValue(v, true);
  return true;
}

void UiSlider::layoutVisuals() {
  // build() also calls this method; the recursion ends at once because background_ is set by then.
  build();
  const Vec2 size = gameObject().transform().size;
  laidOutSize_ = size;
  laidOutValue_ = value();
  // The track is inset by half a handle at each end so the handle never leaves the control.
  const float track = std::max(0.f, size.x - size.y);
  background_->transform().size = {track, size.y * 0.36f};
  fill_->gameObject().transform().size = background_->transform().size;
  // At 640 by 96 the track is 544 long. With n = 0.25 the handle's centre lands at -272 + 136 =
  // -136, and with n = 0 at -272, where its left edge meets the control's edge at -320.
  const float n = normalizedValue();
  fill_->fillAmount = n;
  handle_->transform().size = {size.y, size.y};
  handle_->transform().localPosition = {-track / 2 + n * track, 0};
  // Looked up by the name that build() gave it, so the two strings must change together.
  handle_->find("Dot")->transform().size = {size.y * 0.5f, size.y * 0.5f};
}

void UiSlider::lateUpdate() {
  // Comparing value() instead of value_ also catches a changed range or wholeNumbers setting,
  // which moves the handle with no call to setValue().
  if (!sameSize(laidOutSize_, gameObject().transform().size) || laidOutValue_ != value()) layoutVisuals();
}

// Measures the pointer along the track and not the whole control. A touch on the half handle past
// either end gives a share below 0 or above 1, which setNormalizedValue() clamps to the end value.
void UiSlider::setFromPointer(Vec2 p) {
  const Rect r = screenRect(*background_);
  // A track without width, as on a control no wider than it is high, has no positions to choose
  // from and would divide by zero.
  if (r.w <= 0) return;
  setNormalizedValue((p.x - r.x) / r.w, true);
}

void UiSlider::pointerDown(Vec2 p) { setFromPointer(p); }
void UiSlider::pointerMove(Vec2 p) { setFromPointer(p); }

// ---- Scroll view -----------------------------------------------------------

void UiScrollView::build() {
  if (viewport_) return;
  auto& t = gameObject().transform();
  if (t.size.x == 0 && t.size.y == 0) t.size = {800, 600};
  viewport_ = makeChild(gameObject(), "Viewport");
  viewport_->addComponent<UiMask>();
  viewport_->transform().size = t.size;
  content_ = makeChild(*viewport_, "Content");
  // The content starts without height, so there is nothing to scroll until setContentSize(), a
  // layout or fitToChildren() gives it some.
  content_->transform().size = {t.size.x, 0};
  applyOffset();
}

GameObject& UiScrollView::viewport() const {
  const_cast<UiScrollView*>(this)->build();
  return *viewport_;
}

GameObject& UiScrollView::content() const {
  const_cast<UiScrollView*>(this)->build();
  return *content_;
}

void UiScrollView::awake() { build(); }

// The viewport always covers the view's own rectangle.
Vec2 UiScrollView::viewportSize() const { return gameObject().transform().size; }
Vec2 UiScrollView::contentSize() const { return content().transform().size; }

void UiScrollView::setContentSize(Vec2 size) {
  content().transform().size = {std::max(0.f, size.x), std::max(0.f, size.y)};
  applyOffset();
}

// How far the content can move on each axis: its size beyond the view's, or 0 when it fits. An
// axis that is switched off also gives 0, which makes clampOffset() hold it at the start.
Vec2 UiScrollView::maxOffset() const {
  const Vec2 c = contentSize(), v = viewportSize();
  return {horizontal ? std::max(0.f, c.x - v.x) : 0.f, vertical ? std::max(0.f, c.y - v.y) : 0.f};
}

Vec2 UiScrollView::clampOffset(Vec2 o) const {
  const Vec2 m = maxOffset();
  return {std::clamp(o.x, 0.f, m.x), std::clamp(o.y, 0.f, m.y)};
}

// Brings offset_ back into range and places the content to match, so it must run after a change to
// the offset, the content's size or the view's size.
void UiScrollView::applyOffset() {
  build();
  offset_ = clampOffset(offset_);
  const Vec2 v = gameObject().transform().size;
  if (!sameSize(viewport_->transform().size, v)) viewport_->transform().size = v;
  const Vec2 c = content_->transform().size;
  // Turns an offset measured from the top-left into a centre position. With a view 600 high,
  // content 1500 high and an offset of 200, y is -300 + 750 - 200 = 250, which puts the content's
  // top at -500, 200 above the view's top at -300.
  content_->transform().localPosition = {-v.x / 2 + c.x / 2 - offset_.x, -v.y / 2 + c.y / 2 - offset_.y};
}

void UiScrollView::setScrollOffset(Vec2 offset) {
  if (!std::isfinite(offset.x) || !std::isfinite(offset.y)) return;
  offset_ = offset;
  applyOffset();
}

// Horizontally 0 is the left end, but vertically 1 is the top and 0 the bottom, the reverse of
// offset_. With 900 to scroll, an offset of 225 gives 0.75. An axis with nothing to scroll reports
// its start, 0 or 1, and avoids a division by zero.
Vec2 UiScrollView::normalizedPosition() const {
  const Vec2 m = maxOffset();
  return {m.x > 0 ? offset_.x / m.x : 0.f, m.y > 0 ? 1.f - offset_.y / m.y : 1.f};
}

void UiScrollView::setNormalizedPosition(Vec2 n) {
  if (!std::isfinite(n.x) || !std::isfinite(n.y)) return;
  const Vec2 m = maxOffset();
  // An axis with no room to scroll keeps its offset, which applyOffset() clamps anyway.
  if (m.x > 0) offset_.x = clamp01(n.x) * m.x;
  if (m.y > 0) offset_.y = (1.f - clamp01(n.y)) * m.y;
  applyOffset();
}

void UiScrollView::setVerticalNormalizedPosition(float y) { setNormalizedPosition({normalizedPosition().x, y}); }
void UiScrollView::setHorizontalNormalizedPosition(float x) { setNormalizedPosition({x, normalizedPosition().y}); }

// Dividing by the content's world scale turns the distance into the content's own units. In
// content of 800 by 1500, an item centred 100 to the right of and 50 above the middle has dy = -50
// and gives (500, 800).
Vec2 UiScrollView::contentPointFromBottomLeft(const GameObject& item) const {
  // Both centres in canvas space, then measured from the content's lower-left corner, y up.
  const Vec2 itemCentre = item.worldPosition();
  const Vec2 contentCentre = content().worldPosition();
  const Vec2 scale = content().worldScale();
  const Vec2 c = contentSize();
  const float dx = scale.x != 0 ? (itemCentre.x - contentCentre.x) / scale.x : 0.f;
  const float dy = scale.y != 0 ? (itemCentre.y - contentCentre.y) / scale.y : 0.f;
  return {c.x / 2 + dx, c.y / 2 - dy};
}

// Since the box is symmetric about the centre, a child far to one side widens both: a child 40
// high at y = 100 reaches 120 and makes the content 240 high. It uses content_ directly, so
// build() must have run, and it leaves the placing to applyOffset().
void UiScrollView::fitToChildren() {
  // The smallest box about the content's centre that holds every active child.
  float hw = 0, hh = 0;
  for (const auto& ch : content_->children()) {
    if (!ch->activeSelf()) continue;
    const auto& t = ch->transform();
    hw = std::max(hw, std::fabs(t.localPosition.x) + t.size.x / 2);
    hh = std::max(hh, std::fabs(t.localPosition.y) + t.size.y / 2);
  }
  content_->transform().size = {hw * 2, hh * 2};
}

void UiScrollView::pointerDown(Vec2 p) {
  dragging_ = true;
  // A finger laid on a gliding view stops it.
  velocity_ = {};
  lastPointer_ = p;
}

void UiScrollView::pointerMove(Vec2 p) {
  if (!dragging_) return;
  const Vec2 scale = viewport().worldScale();
  Vec2 delta{p.x - lastPointer_.x, p.y - lastPointer_.y};
  lastPointer_ = p;
  // Pointer positions are on screen while offsets are in the view's own units, so a scaled view
  // divides the travel to keep the content under the finger.
  if (scale.x != 0) delta.x /= scale.x;
  if (scale.y != 0) delta.y /= scale.y;
  if (!horizontal) delta.x = 0;
  if (!vertical) delta.y = 0;
  // The content follows the finger.
  const Vec2 before = offset_;
  offset_ = {offset_.x - delta.x, offset_.y - delta.y};
  applyOffset();
  // Speed is taken from how far the offset really moved after clamping, so pulling against an end
  // builds up none. A frame with no elapsed time is skipped, as it would divide by zero.
  const float dt = app().time().unscaledDeltaTime;
  if (dt > 0) {
    const Vec2 v{(offset_.x - before.x) / dt, (offset_.y - before.y) / dt};
    // Smooths the speed over several moves, so one jerky frame does not decide the glide. At 60
    // frames a second k is about 0.17; from a tenth of a second up it is 1 and the newest speed
    // replaces the old one.
    const float k = std::min(1.f, dt * 10);
    velocity_ = {velocity_.x + (v.x - velocity_.x) * k, velocity_.y + (v.y - velocity_.y) * k};
  }
}

void UiScrollView::pointerUp(Vec2, bool) {
  dragging_ = false;
  // With inertia the last speed is kept, and lateUpdate() carries the glide on from here.
  if (!inertia) velocity_ = {};
}

void UiScrollView::applyWheel(float steps) {
  if (!std::isfinite(steps)) return;
  velocity_ = {};
  // A step up shows what lies above: the offset from the top shrinks.
  if (vertical) offset_.y -= steps * scrollSensitivity;
  else if (horizontal) offset_.x -= steps * scrollSensitivity;
  applyOffset();
}

void UiScrollView::wheel(float steps) { applyWheel(steps); }

// Claims the drag when the travel is mostly along an axis this view scrolls; an exact diagonal
// counts for either. A sideways swipe on a vertical list stays with the child.
bool UiScrollView::takesDragFromChild(Vec2 travel) const {
  const float ax = std::fabs(travel.x), ay = std::fabs(travel.y);
  return (vertical && ay >= ax) || (horizontal && ax >= ay);
}

void UiScrollView::lateUpdate() {
  build();
  // Let a layout on the content settle first so the content is placed for its final size.
  if (auto* layout = content_->getComponent<VerticalLayout>(); layout && layout->isActiveAndEnabled())
    layout->lateUpdate();
  // The order matters: the layout sets the children's places and perhaps the content's height,
  // this measures them, and applyOffset() then clamps against the final size.
  if (contentSizeFromChildren) fitToChildren();
  if (!dragging_ && (velocity_.x != 0 || velocity_.y != 0)) {
    const float dt = app().time().unscaledDeltaTime;
    const Vec2 before = offset_;
    offset_ = {offset_.x + velocity_.x * dt, offset_.y + velocity_.y * dt};
    applyOffset();
    // Stopped by an end of the content, or slowed down to nothing.
    if (offset_.x == before.x) velocity_.x = 0;
    // An axis whose offset did not change has hit an end, so its speed is dropped while the other
    // axis may glide on.
    if (offset_.y == before.y) velocity_.y = 0;
    // decelerationRate is the share of speed left after one second, and the power scales it to
    // this frame, so a glide lasts about as long at any frame rate. A rate of 0.135 keeps about
    // 0.967 in a sixtieth of a second.
    const float keep = std::pow(decelerationRate, dt);
    velocity_ = {velocity_.x * keep, velocity_.y * keep};
    // The decay alone would never reach zero; below one unit a second the glide ends.
    if (std::fabs(velocity_.x) < 1) velocity_.x = 0;
    if (std::fabs(velocity_.y) < 1) velocity_.y = 0;
  } else {
    applyOffset();
  }
  const Vec2 n = normalizedPosition();
  // Listeners are told here, at most once a frame, however many calls moved the view. A size
  // change that shifts the normalised position counts as a move too.
  if (!sameSize(n, lastNotified_)) {
    // normalizedPosition() never yields a negative x, so one here means that no position was
    // recorded yet. The first is stored without telling listeners.
    const bool first = lastNotified_.x < 0;
    lastNotified_ = n;
    if (!first) onValueChanged.invoke(n);
  }
}

void SmoothScrollRect::wheel(float steps) {
  if (!smoothScrolling || !isActiveAndEnabled() || smoothScrollTime <= 0) {
    animating_ = false;
    applyWheel(steps);
    return;
  }
  // A new step during a glide starts from that glide's target, so quick steps add up. With one
  // running from 0.8 to 0.7, a further step of 0.1 aims at 0.6.
  if (animating_) {
    setNormalizedPosition(to_);
    animating_ = false;
  }
  const Vec2 before = normalizedPosition();
  // Finds the target by making the step for real, with its sensitivity and clamping, reading where
  // it ended and going back. applyWheel() also clears the speed, so no inertia works against the
  // glide.
  applyWheel(steps);
  const Vec2 target = normalizedPosition();
  setNormalizedPosition(before);
  // Already at the end in that direction: there is nothing to animate.
  if (sameSize(before, target)) return;
  from_ = before;
  to_ = target;
  elapsed_ = 0;
  animating_ = true;
}

void SmoothScrollRect::update() {
  if (!animating_) return;
  elapsed_ += app().time().unscaledDeltaTime;
  // t is clamped, so the last step lands exactly on to_ even when a long frame overshoots the
  // time.
  const float t = clamp01(elapsed_ / smoothScrollTime);
  setNormalizedPosition({from_.x + (to_.x - from_.x) * t, from_.y + (to_.y - from_.y) * t});
  if (t >= 1) animating_ = false;
}

void SmoothScrollRect::pointerDown(Vec2 p) {
  // A finger on the view takes over from a glide.
  animating_ = false;
  UiScrollView::pointerDown(p);
}

// ---- Input field -----------------------------------------------------------

void UiInputField::build() {
  if (background_) return;
  auto& t = gameObject().transform();
  if (t.size.x == 0 && t.size.y == 0) t.size = {900, 130};
  background_ = addShape(gameObject(), kCream, 28);
  // Here the shape lies on the control's own object and takes the touch, unlike the shapes of the
  // other controls.
  background_->raycastTarget = true;
  GameObject* p = makeChild(gameObject(), "Placeholder");
  placeholder_ = p->addComponent<UiLabel>();
  placeholder_->color = kHint;
  placeholder_->align = UiLabel::Align::Left;
  placeholder_->wrap = false;
  GameObject* l = makeChild(gameObject(), "Text");
  textLabel_ = l->addComponent<UiLabel>();
  textLabel_->color = kNavy;
  textLabel_->align = UiLabel::Align::Left;
  textLabel_->wrap = false;
  layoutVisuals();
  refreshLabels();
}

UiLabel* UiInputField::textLabel() const {
  const_cast<UiInputField*>(this)->build();
  return textLabel_;
}

UiLabel* UiInputField::placeholderLabel() const {
  const_cast<UiInputField*>(this)->build();
  return placeholder_;
}

void UiInputField::awake() { build(); }

void UiInputField::layoutVisuals() {
  const Vec2 size = gameObject().transform().size;
  laidOutSize_ = size;
  // A twentieth of the width on each side, but at most 40: a field 600 wide gets 30, and one 900
  // wide gets 40 instead of 45.
  const float pad = std::min(40.f, size.x * 0.05f);
  for (UiLabel* l : {textLabel_, placeholder_}) {
    l->gameObject().transform().size = {std::max(0.f, size.x - 2 * pad), size.y};
    l->fontSize = std::max(12, static_cast<int>(size.y * 0.42f));
  }
}

void UiInputField::lateUpdate() {
  if (!sameSize(laidOutSize_, gameObject().transform().size)) layoutVisuals();
}

void UiInputField::refreshLabels() {
  build();
  // The placeholder goes as soon as the field has focus, not with the first letter, so it never
  // shows together with the typing bar.
  placeholder_->gameObject().setActive(text_.empty() && !focused_);
  // A bar after the text shows where typing goes.
  if (focused_) textLabel_->setText(text_ + "|");
  else textLabel_->setText(text_);
  background_->color = focused_ ? kWhite : kCream;
}

void UiInputField::setPlaceholder(std::string text) { placeholderLabel()->setText(cleanLine(text)); }

void UiInputField::setText(std::string t, bool notify) {
  std::string clean = cleanLine(t);
  // A limit of 0 or less means no limit. It counts code points, so accented letters cost the same
  // as plain ones.
  if (characterLimit > 0) truncateUtf8(clean, static_cast<size_t>(characterLimit));
  // Compared after cleaning and cutting: a text that differs only in what was removed is no change
  // and raises no event.
  if (clean == text_) return;
  text_ = std::move(clean);
  refreshLabels();
  if (notify) onValueChanged.invoke(text_);
}

bool UiInputField::setValueText(const std::string& t) {
  setText(t, true);
  return true;
}

// Focus needs an interactable, active field. An already focused one returns early, so text input
// is started once for each edit and each start is matched by one stop.
void UiInputField::activate() {
  if (focused_ || !interactable || !isActiveAndEnabled()) return;
  focused_ = true;
  app().backend().startTextInput();
  refreshLabels();
}

void UiInputField::deactivate() {
  if (!focused_) return;
  // Cleared before the listeners run, so one that disables the field or calls deactivate() again
  // does not end the edit twice.
  focused_ = false;
  app().backend().stopTextInput();
  refreshLabels();
  onEndEdit.invoke(text_);
}

void UiInputField::pointerUp(Vec2, bool inside) {
  if (inside) activate();
}

void UiInputField::update() {
  if (!focused_) return;
  const Input& in = app().input();
  // A touch that begins elsewhere ends the edit.
  for (const Touch& t : in.touches())
    if (t.phase == TouchPhase::Began && !screenRect(gameObject()).contains(t.position)) {
      deactivate();
      return;
    }
  if (in.backspaces() > 0 || !in.typedText().empty()) {
    // Works on a copy, so a frame with several keys gives one refresh and one event. The frame's
    // backspaces are applied before its typed text.
    std::string next = text_;
    for (int i = 0; i < in.backspaces() && !next.empty(); ++i) popUtf8CodePoint(next);
    if (!in.typedText().empty()) {
      next += cleanLine(in.typedText());
      if (characterLimit > 0) truncateUtf8(next, static_cast<size_t>(characterLimit));
    }
    if (next != text_) {
      text_ = std::move(next);
      refreshLabels();
      onValueChanged.invoke(text_);
      if (!focused_) return;  // a listener ended the edit
    }
  }
  // Comes after the typing, so letters that arrive in the same frame as Enter are part of the text
  // given to onEndEdit.
  if (in.enterPressed()) deactivate();
}

// A field hidden in the middle of an edit ends it as usual, listeners included; onDestroy() below
// only stops the text input.
void UiInputField::onDisable() { deactivate(); }

void UiInputField::onDestroy() {
  // No listeners now: the objects around may already be going.
  if (focused_) app().backend().stopTextInput();
  focused_ = false;
}

// ---- Vertical layout -------------------------------------------------------

size_t VerticalLayout::signature() const {
  // FNV-1a over what decides the layout: cheap enough to run every frame on thousands of rows.
  uint64_t h = 1469598103934665603ull;
  auto mix = [&h](uint64_t v) {
    h ^= v;
    h *= 1099511628211ull;
  };
  // Takes the float's bit pattern unchanged. Converting the value to an integer would drop the
  // fraction and miss small changes.
  auto bits = [](float f) {
    uint32_t u;
    std::memcpy(&u, &f, sizeof u);
    return static_cast<uint64_t>(u);
  };
  const GameObject& obj = gameObject();
  mix(bits(obj.transform().size.x));
  mix(bits(spacing));
  // Each padding takes 32 bits, so two of them fit in one 64-bit step without overlapping.
  mix(bits(paddingTop) ^ (bits(paddingBottom) << 32));
  mix(bits(paddingLeft) ^ (bits(paddingRight) << 32));
  mix((controlChildWidth ? 1u : 0u) | (fitHeight ? 2u : 0u));
  mix(obj.children().size());
  for (const auto& ch : obj.children()) {
    // The child's address stands for its identity, so reordering or swapping rows of equal height
    // still changes the result.
    mix(reinterpret_cast<uintptr_t>(ch.get()));
    // The marker for an inactive child is 36 bits wide, so it cannot equal the 32 bits of any
    // height. Hiding a row therefore shows as a change.
    mix(ch->activeSelf() ? bits(ch->transform().size.y) : 0xFFFFFFFFFull);
    // When the layout sets the widths itself, they are its output and need no watching.
    if (!controlChildWidth) mix(bits(ch->transform().size.x));
  }
  return static_cast<size_t>(h);
}

// Stacks the active children from the top down, with y measured from the object's centre. With
// paddings of 10, a spacing of 5, children 100 and 50 high and fitHeight on, the total is 175, y
// starts at -77.5, and the centres land at -27.5 and 52.5. The last child then ends at 77.5, 10
// above the bottom edge.
void VerticalLayout::layoutNow() {
  GameObject& obj = gameObject();
  auto& ot = obj.transform();
  float total = paddingTop + paddingBottom;
  int shown = 0;
  for (const auto& ch : obj.children())
    if (ch->activeSelf()) {
      total += ch->transform().size.y;
      ++shown;
    }
  // Gaps lie only between shown children, so one child or none adds no spacing.
  if (shown > 1) total += spacing * static_cast<float>(shown - 1);
  if (fitHeight) ot.size.y = total;
  const float width = std::max(0.f, ot.size.x - paddingLeft - paddingRight);
  float y = -ot.size.y / 2 + paddingTop;
  for (const auto& ch : obj.children()) {
    if (!ch->activeSelf()) continue;
    auto& t = ch->transform();
    if (controlChildWidth) {
      t.size.x = width;
      // Unequal paddings move the middle of the free width: 30 on the left and 10 on the right
      // shift it by 10 to the right.
      t.localPosition.x = (paddingLeft - paddingRight) / 2;
    } else {
      t.localPosition.x = -ot.size.x / 2 + paddingLeft + t.size.x / 2;
    }
    t.localPosition.y = y + t.size.y / 2;
    y += t.size.y + spacing;
  }
  lastSignature_ = signature();
  laidOut_ = true;
}

void VerticalLayout::lateUpdate() {
  if (laidOut_ && signature() == lastSignature_) return;
  layoutNow();
}

// ---- Recycling list view ---------------------------------------------------

void RecyclingListView::awake() {
  scroll_ = getComponent<UiScrollView>();
  if (!scroll_) scroll_ = gameObject().addComponent<UiScrollView>();
  scroll_->vertical = true;
  scroll_->horizontal = false;
  // The listener captures this, so the token is kept for onDestroy() to remove it; the scroll view
  // may outlive the list.
  scrollToken_ = scroll_->onValueChanged.addListener([this](Vec2) { refresh(false); });
}

void RecyclingListView::start() {
  // Skipped when reloadData() was already called after awake(), so the rows are not set up twice.
  if (!loaded_) reloadData();
}

void RecyclingListView::onDestroy() {
  if (scroll_) scroll_->onValueChanged.removeListener(scrollToken_);
  scroll_ = nullptr;
  dataSource = nullptr;
}

float RecyclingListView::contentWidth() const { return scroll_->viewportSize().x; }

void RecyclingListView::reloadData() {
  // Before awake() there is no scroll view to fill. loaded_ stays false then, so start() does the
  // loading.
  if (!scroll_) return;
  loaded_ = true;
  count_ = dataSource ? std::max(0, dataSource->itemCount()) : 0;
  const float stride = rowHeight + spacing;
  // The last row has no spacing after it: ten rows of 100 with a spacing of 10 and no padding make
  // 1090.
  const float height =
      paddingTop + paddingBottom + (count_ > 0 ? count_ * stride - spacing : 0.f);
  // The size is set before the refresh, because it clamps the offset from which the visible rows
  // are worked out.
  scroll_->setContentSize({contentWidth(), height});
  refresh(true);
}

// Gives each row in the visible range a cell, reusing cells whose rows have left it. Without force
// it returns early while the range and width stay the same, which makes it cheap to call each
// frame. With force all rows are set up again, as the data behind them may have changed.
void RecyclingListView::refresh(bool force) {
  if (!scroll_ || !loaded_) return;
  const float stride = std::max(1.f, rowHeight + spacing);
  const float top = scroll_->scrollOffset().y;
  const float bottom = top + scroll_->viewportSize().y;
  int first = 0, last = -1;
  // With rows of 100, a spacing of 10, no padding, a view 600 high and an offset of 250, first is
  // floor(150 / 110) + 1 = 2, whose row spans 220 to 320. last is ceil(850 / 110) = 8, the spare
  // one, starting at 880. An empty list keeps 0 and -1, so the loops below place nothing and the
  // cells are all hidden.
  if (count_ > 0) {
    // The first row whose bottom edge lies below the top of the view.
    first = std::clamp(static_cast<int>(std::floor((top - paddingTop - rowHeight) / stride)) + 1, 0, count_ - 1);
    // One spare row below the view, so a row is ready before it scrolls in.
    last = std::clamp(static_cast<int>(std::ceil((bottom - paddingTop) / stride)), 0, count_ - 1);
  }
  const float width = contentWidth();
  if (!force && first == first_ && last == last_ && width == laidOutWidth_) return;
  first_ = first;
  last_ = last;
  laidOutWidth_ = width;
  if (scroll_->contentSize().x != width) scroll_->setContentSize({width, scroll_->contentSize().y});

  // Free the cells whose rows left the range (all of them on a reload).
  for (Cell& c : cells_)
    if (force || c.index < first || c.index > last) c.index = -1;

  GameObject& content = scroll_->content();
  const float contentHeight = scroll_->contentSize().y;
  // Rows are placed about the content's centre: in content 1090 high without padding, a first row
  // 100 high is centred at -545 + 50 = -495.
  auto place = [&](GameObject& cell, int index) {
    auto& t = cell.transform();
    t.size = {width, rowHeight};
    t.localPosition = {0, -contentHeight / 2 + paddingTop + index * stride + rowHeight / 2};
  };
  for (int i = first; i <= last; ++i) {
    Cell* shown = nullptr;
    for (Cell& c : cells_)
      if (c.index == i) shown = &c;
    // A cell that already shows its row is only moved, not set up again, so scrolling costs one
    // setUpCell() for each row that comes in.
    if (shown) {
      place(*shown->obj, i);
      continue;
    }
    Cell* freeCell = nullptr;
    for (Cell& c : cells_)
      if (c.index < 0) {
        freeCell = &c;
        break;
      }
    // The pool grows only when no cell is free, so it ends up about as large as the largest range
    // shown and not as the data.
    if (!freeCell) {
      if (!cellTemplate) {
        if (!warnedNoTemplate_) app().log().error("RecyclingListView: no cell template; the list stays empty");
        warnedNoTemplate_ = true;
        // Leaves the row loop but not the method, so the cells freed above are still hidden below.
        // The flag keeps the error from filling the log on later refreshes.
        break;
      }
      GameObject* obj = instantiate(app(), *cellTemplate, &content);
      if (!obj) break;
      cells_.push_back({obj, -1});
      // Taken after push_back, which may move the cells in memory.
      freeCell = &cells_.back();
    }
    freeCell->index = i;
    GameObject* obj = freeCell->obj;
    place(*obj, i);
    obj->setActive(true);
    if (dataSource) dataSource->setUpCell(*obj, i);
  }
  // Hidden last, so a cell that was freed and given a new row in the same refresh is never
  // switched off and on.
  for (Cell& c : cells_)
    if (c.index < 0) c.obj->setActive(false);
}

void RecyclingListView::lateUpdate() {
  // Refreshing here as well catches a view that was resized without scrolling, for which no scroll
  // event need come.
  if (!loaded_) reloadData();
  else refresh(false);
}

// Sorted because recycled cells lie in no row order. The spare row below the view is included.
std::vector<int> RecyclingListView::visibleIndices() const {
  std::vector<int> out;
  for (const Cell& c : cells_)
    if (c.index >= 0) out.push_back(c.index);
  std::sort(out.begin(), out.end());
  return out;
}

GameObject* RecyclingListView::cellForIndex(int index) const {
  for (const Cell& c : cells_)
    if (c.index == index) return c.obj;
  return nullptr;
}

}  // namespace engine

// ---- Hold button -----------------------------------------------------------

namespace engine {

namespace {
constexpr Color kRingTrack{255, 255, 255, 90};
constexpr Color kCaptionBack{8, 16, 40, 200};
constexpr float kRingWidth = 10;
constexpr float kCaptionHeight = 46;
constexpr float kHintWidth = 460;
constexpr int kCaptionFont = 28;

// The hold buttons on screen now, so that a hint can find the captions it would run into.
struct HoldButtonsShown {
  std::vector<UiHoldButton*> all;
};

void forgetShown(App& a, UiHoldButton* b) {
  auto& all = a.state<HoldButtonsShown>().all;
  all.erase(std::remove(all.begin(), all.end(), b), all.end());
}

// Two objects belong to the same tree when the addresses of their roots are equal, which is how
// hold buttons tell whether they share a canvas.
const GameObject& rootOf(const GameObject& o) {
  const GameObject* r = &o;
  while (r->parent()) r = r->parent();
  return *r;
}

// Strict comparison: rectangles that merely touch along an edge do not intersect.
bool intersects(const Rect& a, const Rect& b) {
  return std::min(a.x + a.w, b.x + b.w) > std::max(a.x, b.x) && std::min(a.y + a.h, b.y + b.h) > std::max(a.y, b.y);
}
}  // namespace

void UiHoldButton::awake() { build(); }

void UiHoldButton::build() {
  if (ring_) return;
  GameObject& self = gameObject();
  track_ = makeChild(self, "HoldTrack");
  UiImage* t = addShape(*track_, kRingTrack, 0);
  t->circle = true;
  t->ringWidth = kRingWidth;
  GameObject* ring = makeChild(self, "HoldRing");
  ring_ = addShape(*ring, kYellow, 0);
  ring_->circle = true;
  ring_->ringWidth = kRingWidth;
  ring_->fillAmount = 0;
  // The pill and its label share one object, so sizing or hiding that object affects both.
  auto label = [&](const char* name) {
    GameObject* o = makeChild(self, name);
    addShape(*o, kCaptionBack, kCaptionHeight / 2);
    auto* l = o->addComponent<UiLabel>();
    l->fontSize = kCaptionFont;
    l->bold = true;
    l->color = kWhite;
    l->wrap = false;
    o->addComponent<LocalizedText>();
    return l;
  };
  caption_ = label("HoldCaption");
  hint_ = label("HoldHint");
  hint_->gameObject().setActive(false);
}

void UiHoldButton::setTextKeys(const std::string& captionKey, const std::string& hintKey) {
  build();
  hasCaption_ = !captionKey.empty();
  // An empty key means no caption at all. While the button's own hint is up the caption stays
  // hidden, as the two take the same place.
  caption_->gameObject().setActive(hasCaption_ && !hintShown());
  caption_->getComponent<LocalizedText>()->setKey(captionKey);
  hint_->getComponent<LocalizedText>()->setKey(hintKey);
}

UiImage* UiHoldButton::ring() const {
  const_cast<UiHoldButton*>(this)->build();
  return ring_;
}
UiLabel* UiHoldButton::caption() const {
  const_cast<UiHoldButton*>(this)->build();
  return caption_;
}
UiLabel* UiHoldButton::hint() const {
  const_cast<UiHoldButton*>(this)->build();
  return hint_;
}

float UiHoldButton::progress() const {
  if (!holding() || holdSeconds <= 0) return fired_ ? 1.f : 0.f;
  // A thousandth of slack, so that frame times summing to the hold time count as the hold.
  return clamp01((app().time().unscaledTime - pressStart_ + 1e-3f) / holdSeconds);
}

bool UiHoldButton::hintShown() const { return hint_ && hint_->gameObject().activeSelf(); }

// A press is under way while pressStart_ is 0 or more; -1 means none. The marks of the previous
// press are cleared here, so callers set realPress_ or byBackKey_ afterwards.
void UiHoldButton::begin() {
  pressStart_ = app().time().unscaledTime;
  cancelled_ = false;
  fired_ = false;
  realPress_ = false;
}

void UiHoldButton::finish(bool showHint) {
  // A press that ended without firing, a cancelled one included, brings up the hint. One that
  // fired needs none.
  if (showHint && !fired_) {
    hintUntil_ = app().time().unscaledTime + hintSeconds;
    // The newest hint is the one that speaks; the others on its canvas end.
    const GameObject& root = rootOf(gameObject());
    for (UiHoldButton* b : app().state<HoldButtonsShown>().all)
      if (b != this && &rootOf(b->gameObject()) == &root) b->hintUntil_ = -1;
  }
  pressStart_ = -1;
  cancelled_ = false;
  fired_ = false;
  byBackKey_ = false;
  realPress_ = false;
}

// Counts fingers first, simulated ones included, so that the matching releases add up even when
// the press itself is ignored.
void UiHoldButton::pointerDown(Vec2 p) {
  ++fingers_;
  if (pointerSimulated()) {
    // The simulated cat's paw on a real press changes nothing; alone it is a press of its own.
    if (realPress_ || byBackKey_) return;
    if (fingers_ > 1) {
      cancelled_ = true;
      return;
    }
    downAt_ = p;
    begin();
    return;
  }
  ++realFingers_;
  if (realFingers_ > 1 || byBackKey_) {
    cancelled_ = true;  // two fingers on one control: not an owner's press
    return;
  }
  // A real finger takes over from simulated ones already on the control.
  downAt_ = p;
  begin();
  realPress_ = true;
}

void UiHoldButton::pointerMove(Vec2 p) {
  if ((realPress_ || byBackKey_) && pointerSimulated()) return;
  const Vec2 d = p - downAt_;
  // Compares squares to spare a square root. Once the finger has strayed, moving back does not
  // help: the press stays cancelled until it ends.
  if (d.x * d.x + d.y * d.y > stillRadius * stillRadius) cancelled_ = true;
}

// Ends the press but never clicks, because update() does that while the finger is still down. The
// counts go down before the early return, so they stay right during a back key press.
void UiHoldButton::pointerUp(Vec2, bool) {
  if (fingers_ > 0) --fingers_;
  const bool simulated = pointerSimulated();
  if (!simulated && realFingers_ > 0) --realFingers_;
  if (byBackKey_ || pressStart_ < 0) return;
  // A real press ends with its last real finger, whatever simulated touches remain; a simulated
  // one ends when no finger is left.
  if (realPress_ ? (!simulated && realFingers_ == 0) : fingers_ == 0) finish(true);
}

void UiHoldButton::onEnable() { app().state<HoldButtonsShown>().all.push_back(this); }

void UiHoldButton::onDestroy() { forgetShown(app(), this); }

// Drops the press without a hint, since a hidden button gets no further updates to finish it. What
// the hint covered is shown again here, as lateUpdate() will not run to do it.
void UiHoldButton::onDisable() {
  forgetShown(app(), this);
  fingers_ = realFingers_ = 0;
  pressStart_ = -1;
  cancelled_ = fired_ = byBackKey_ = realPress_ = false;
  hintUntil_ = -1;
  if (ring_) ring_->fillAmount = 0;
  if (hint_ && hint_->gameObject().activeSelf()) {
    hint_->gameObject().setActive(false);
    for (GameObject* o : hintCovers) o->setActive(true);
  }
  if (caption_) caption_->gameObject().setActive(hasCaption_);
}

bool UiHoldButton::topmostForBackKey() const { return topmostBackButton(app()) == this; }

UiHoldButton* topmostBackButton(App& a) {
  // The back-bound button of the highest canvas; later in the tree wins ties.
  UiHoldButton* best = nullptr;
  int bestOrder = INT32_MIN;
  auto canvasOrder = [](const GameObject& o) {
    const GameObject* root = &o;
    while (root->parent()) root = root->parent();
    const auto* c = root->getComponent<Canvas>();
    // The large offset ranks canvases behind the world below the others. A tree without a canvas
    // gets the lowest order, yet can still win when nothing else is found, because the comparison
    // below accepts equal orders.
    return c ? c->sortOrder + (c->behindWorld ? -100000 : 0) : INT32_MIN;
  };
  auto visit = [&](auto& self, GameObject& o) -> void {
    // Returning here skips the whole subtree, as nothing under an inactive object can be on
    // screen.
    if (!o.activeInHierarchy()) return;
    if (auto* b = o.getComponent<UiHoldButton>(); b && b->backKey && b->enabled() && b->interactable) {
      const int order = canvasOrder(o);
      if (order >= bestOrder) {
        best = b;
        bestOrder = order;
      }
    }
    for (const auto& ch : o.children()) self(self, *ch);
  };
  if (a.activeScene())
    for (const auto& r : a.activeScene()->roots()) visit(visit, *r);
  // Visited after the scene, so a persistent button wins over a scene button on a canvas of the
  // same order.
  for (const auto& r : a.persistentRoots()) visit(visit, *r);
  return best;
}

void UiHoldButton::update() {
  App& a = app();
  const Input& in = a.input();
  // The key takes over from a simulated paw's press, as a real finger does.
  if (backKey && in.backPressed() && (pressStart_ < 0 || !realPress_) && interactable && topmostForBackKey()) {
    begin();
    byBackKey_ = true;
  }
  // Letting go of the key ends its press just as lifting a finger does, with the hint if it came
  // too early.
  if (byBackKey_ && !in.backHeld()) finish(true);
  if (pressStart_ < 0) return;
  // A press counts only while it is the one touch on the screen (the back key: while none is);
  // an owner's press, by finger or key, does not count the simulated cat's.
  const int touches = realPress_ || byBackKey_ ? in.realTouchCount() : in.touchCount();
  if (touches > (byBackKey_ ? 0 : 1)) cancelled_ = true;
  if (!fired_ && !cancelled_ && progress() >= 1) {
    // Set before click(), so that the press fires once however long it is held, and so that
    // nothing here touches the object after a listener may have destroyed it.
    fired_ = true;
    a.log().info("Held control pressed: " + gameObject().path());
    click();  // may hide or destroy this button's object
  }
}

void UiHoldButton::lateUpdate() {
  UiButton::lateUpdate();
  layoutVisuals();
  ring_->fillAmount = holding() ? progress() : 0;
  const bool hint = hintDue();
  // An expired hint is reset to -1, the same mark that finish() uses to end the hints of other
  // buttons.
  if (!hint) hintUntil_ = -1;
  // Acts only on a change, so objects in hintCovers that other code hides are not switched back on
  // each frame.
  if (hint_->gameObject().activeSelf() != hint) {
    hint_->gameObject().setActive(hint);
    for (GameObject* o : hintCovers) o->setActive(!hint);
  }
  const bool caption = hasCaption_ && !hint && !captionUnderOtherHint();
  if (caption_->gameObject().activeSelf() != caption) caption_->gameObject().setActive(caption);
}

bool UiHoldButton::hintDue() const { return hintUntil_ >= 0 && app().time().unscaledTime < hintUntil_; }

// Asks hintDue() and not whether the hint's object is active, so the answer does not depend on
// which button's lateUpdate() ran first in the frame.
bool UiHoldButton::captionUnderOtherHint() const {
  if (!hasCaption_) return false;
  const GameObject& root = rootOf(gameObject());
  const Rect mine = screenRect(caption_->gameObject());
  for (const UiHoldButton* b : app().state<HoldButtonsShown>().all)
    if (b != this && b->hintDue() && &rootOf(b->gameObject()) == &root &&
        intersects(mine, screenRect(b->hint_->gameObject())))
      return true;
  return false;
}

void UiHoldButton::layoutVisuals() {
  GameObject& self = gameObject();
  const Vec2 size = self.transform().size;
  const Vec2 at = self.worldPosition();
  // Folds the two text lengths into one number to compare: 12 and 20 letters give 12020. The pills
  // depend on the texts, which can change while the button stays the same.
  const size_t chars = utf8Length(caption_->text()) * 1000 + utf8Length(hint_->text());
  if (sameSize(size, laidOutSize_) && sameSize(at, laidOutAt_) && laidOutCaptionWidth_ == captionWidth &&
      laidOutChars_ == chars)
    return;
  laidOutCaptionWidth_ = captionWidth;
  laidOutChars_ = chars;
  laidOutSize_ = size;
  laidOutAt_ = at;
  // The ring circles the icon when there is one, else the button's middle.
  Vec2 centre{0, 0};
  float diameter = std::min(size.x, size.y) - 12;
  if (GameObject* icon = self.find("Icon")) {
    centre = icon->transform().localPosition;
    const Vec2 s = icon->transform().size;
    // The icon's diagonal plus the ring's width on both sides and a small gap, so the corners stay
    // clear. An icon of 100 by 100 gives 141.4 + 24, about 165, unless the button itself allows
    // less.
    diameter = std::min(diameter, std::sqrt(s.x * s.x + s.y * s.y) + 2 * kRingWidth + 4);
  }
  for (GameObject* o : {track_, &ring_->gameObject()}) {
    o->transform().localPosition = centre;
    o->transform().size = {diameter, diameter};
  }
  // Caption and hint under the button, kept inside the screen.
  const float y = size.y / 2 + 10 + kCaptionHeight / 2;
  const Vec2 scale = self.worldScale();
  // A pill as wide as its text needs, at least the set width. Estimated from the text: in the
  // bold face a Latin letter takes about 0.62 of the font size, a wider Cyrillic one 0.86.
  auto fit = [](UiLabel* l, float least) {
    // The sum is in units of the font size. Four Latin letters give 2.48, so 2.48 * 28 + 36 is
    // about 105, and the least width applies if it is larger. Continuation bytes add nothing, so
    // each letter counts once.
    float em = 0;
    for (unsigned char ch : l->text())
      if (ch < 0x80) em += ch == ' ' ? 0.32f : 0.62f;
      else if ((ch & 0xC0) == 0xC0) em += 0.86f;  // the lead byte of a wider letter
    return std::max(least, em * kCaptionFont + 36);
  };
  for (auto [label, width] : {std::pair{caption_, fit(caption_, captionWidth)},
                              std::pair{hint_, fit(hint_, std::max(kHintWidth, captionWidth))}}) {
    float x = 0;
    const float half = width * scale.x / 2;
    constexpr float kMargin = 8;
    // Shifts the pill just far enough to keep the margin. For a button at x = 100 with scale 1 and
    // a pill 460 wide, x is 8 + 230 - 100 = 138, which puts the left edge at 8. The division turns
    // screen distance into the button's own units, and its floor guards against a scale of zero.
    if (at.x - half < kMargin) x = (kMargin + half - at.x) / std::max(scale.x, 1e-3f);
    if (at.x + half > kReferenceWidth - kMargin) x = (kReferenceWidth - kMargin - half - at.x) / std::max(scale.x, 1e-3f);
    label->gameObject().transform().localPosition = {x, y};
    label->gameObject().transform().size = {width, kCaptionHeight};
  }
}

void HideAfter::update() {
  const float now = app().time().unscaledTime;
  // A negative shownAt_ means the clock has not started, so the time runs from the first update
  // and not from creation. Unscaled time keeps it running while the game is paused or slowed.
  if (shownAt_ < 0) shownAt_ = now;
  if (now - shownAt_ >= seconds) gameObject().setActive(false);
}

}  // namespace engine
