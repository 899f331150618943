#pragma once
// The UI controls beyond the button: toggle (and toggle group for tabs), slider, scroll view
// (with a smooth wheel-scrolling variant), input field, vertical layout and recycling list view.
// Each control draws through UiImage/UiLabel children that it builds on first use (awake or an
// accessor, so controls added inside an inactive template work) and keeps sized to its object; positions follow Ui.h (centre relative to parent centre, y down).
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/Ui.h"

namespace engine {

// A list of listeners, as the classic engine's UnityEvent-like fields. Listeners may add or
// remove listeners (or destroy the control's object) while being invoked.
template <class... Args>
class UiEvent {
 public:
  using Listener = std::function<void(Args...)>;
  // Returns a token for removeListener().
  int addListener(Listener l) {
    listeners_.push_back({++lastToken_, std::move(l)});
    return lastToken_;
  }
  void removeListener(int token) {
    for (auto it = listeners_.begin(); it != listeners_.end(); ++it)
      if (it->token == token) {
        listeners_.erase(it);
        return;
      }
  }
  void removeAllListeners() { listeners_.clear(); }
  size_t listenerCount() const { return listeners_.size(); }
  void invoke(Args... args) {
    if (listeners_.empty()) return;
    // A copy, so listeners may change the list or destroy the owner.
    auto copy = listeners_;
    for (auto& e : copy) e.fn(args...);
  }

 private:
  struct Entry {
    int token;
    Listener fn;
  };
  std::vector<Entry> listeners_;
  int lastToken_ = 0;
};

// A button for the owner and not the cat: it acts only when one finger rests still on it for
// holdSeconds (unscaled), with no other finger on the screen meanwhile. A ring around its icon
// fills while it is held and the button fires the moment the ring is full; a caption under it
// says to hold. A shorter press, a drifting finger or a second finger fires nothing and shows
// a hint in the caption's place for a moment. A press by someone at the screen (or the back
// key) does not count the simulated cat's touches (Touch::simulated) as other fingers, so the
// --autoplay cat cannot keep the owner from the controls; a simulated press keeps the rule as it
// is for every touch. One hint shows at a time on a canvas: a new one
// ends the others', and the captions of other hold buttons that it would run into step aside
// while it shows. With backKey set, holding the back key presses the topmost such button on
// screen the same way. Children: "HoldTrack", "HoldRing" (the filling UiImage), "HoldCaption"
// and "HoldHint" (labels with LocalizedText).
class UiHoldButton : public UiButton {
  POUNCEO_COMPONENT(UiHoldButton)
 public:
  float holdSeconds = 1;
  float stillRadius = 32;  // reference pixels the finger may drift from where it went down
  float hintSeconds = 1.5f;
  float captionWidth = 230;  // reference pixels; the hint is at least 460 wide
  bool backKey = false;
  // Objects in the hint's place (a line of explanation under the button): hidden while it shows.
  std::vector<GameObject*> hintCovers;

  // Translation names of the caption and the hint; no caption name: no caption.
  void setTextKeys(const std::string& captionKey, const std::string& hintKey);
  // Share of the hold done, 0 when not held.
  float progress() const;
  bool holding() const { return pressStart_ >= 0 && !cancelled_; }
  bool hintShown() const;
  UiImage* ring() const;
  UiLabel* caption() const;
  UiLabel* hint() const;

  void awake() override;
  void update() override;
  void lateUpdate() override;
  void onEnable() override;
  void onDisable() override;
  void onDestroy() override;
  void pointerDown(Vec2 p) override;
  void pointerMove(Vec2 p) override;
  void pointerUp(Vec2 p, bool inside) override;

 private:
  void build();
  void layoutVisuals();
  void begin();
  void finish(bool showHint);
  bool topmostForBackKey() const;
  bool hintDue() const;
  bool captionUnderOtherHint() const;
  float pressStart_ = -1;  // unscaled time the hold began, -1: none
  bool cancelled_ = false;
  bool fired_ = false;
  bool byBackKey_ = false;
  bool realPress_ = false;  // the press is by someone at the screen, not simulated
  bool hasCaption_ = true;
  int fingers_ = 0;
  int realFingers_ = 0;
  Vec2 downAt_;
  float hintUntil_ = -1;
  GameObject* track_ = nullptr;
  UiImage* ring_ = nullptr;
  UiLabel* caption_ = nullptr;
  UiLabel* hint_ = nullptr;
  Vec2 laidOutSize_{-1, -1};
  Vec2 laidOutAt_{-1e9f, -1e9f};
  float laidOutCaptionWidth_ = -1;
  size_t laidOutChars_ = 0;
};

// Hides its object `seconds` (unscaled) after it was shown: a badge that makes its point and goes.
class HideAfter : public Component {
  POUNCEO_COMPONENT(HideAfter)
 public:
  float seconds = 3;
  void onEnable() override { shownAt_ = -1; }
  void update() override;

 private:
  float shownAt_ = -1;
};

// The active back-bound hold button that the back key presses now, or nullptr: the back key
// is free for other uses.
UiHoldButton* topmostBackButton(App& app);

class UiToggleGroup;

// An on/off switch: a box with a checkmark shown while on, and an optional caption to its right.
// The toggle's own rectangle is the hit area. Children: "Box", "Box/Checkmark", "Label".
class UiToggle : public UiControl {
  POUNCEO_COMPONENT(UiToggle)
 public:
  UiEvent<bool> onValueChanged;

  bool isOn() const { return isOn_; }
  // Fires onValueChanged when the value changes and `notify` is set.
  void setIsOn(bool on, bool notify = true);
  void setIsOnWithoutNotify(bool on) { setIsOn(on, false); }
  // As a tap would: flips the value (a toggle of a group without switch-off stays on).
  void click();

  // The checkmark object (shown exactly while on) and the caption label.
  GameObject* checkmark() const;
  UiLabel* label() const;
  void setCaption(std::string text);

  // Joins a group (nullptr: leaves it). The group keeps at most one toggle on.
  void setGroup(UiToggleGroup* group);
  UiToggleGroup* group() const { return group_; }

  // A toggle and its group unlink whichever goes first, also when one was never awake.
  ~UiToggle() override;
  void awake() override;
  void lateUpdate() override;
  void onDestroy() override;
  void pointerUp(Vec2, bool inside) override;
  bool setValueBool(bool on) override;

 private:
  friend class UiToggleGroup;
  void build();
  void layoutVisuals();
  bool isOn_ = false;
  GameObject* box_ = nullptr;
  GameObject* checkmark_ = nullptr;
  UiLabel* label_ = nullptr;
  UiToggleGroup* group_ = nullptr;
  Vec2 laidOutSize_{-1, -1};
};

// Keeps at most one of its toggles on (tabs). With allowSwitchOff false, tapping the toggle that
// is on leaves it on.
class UiToggleGroup : public Component {
  POUNCEO_COMPONENT(UiToggleGroup)
 public:
  bool allowSwitchOff = false;
  const std::vector<UiToggle*>& toggles() const { return toggles_; }
  UiToggle* activeToggle() const;
  ~UiToggleGroup() override;
  void onDestroy() override;

 private:
  friend class UiToggle;
  void add(UiToggle* t);
  void remove(UiToggle* t);
  void turnedOn(UiToggle* t, bool notify);
  std::vector<UiToggle*> toggles_;
};

// A horizontal slider: dragging or tapping the track sets the value. Children: "Background",
// "Background/Fill" (UiImage whose fillAmount shows the value), "Handle".
class UiSlider : public UiControl {
  POUNCEO_COMPONENT(UiSlider)
 public:
  float minValue = 0;
  float maxValue = 1;
  bool wholeNumbers = false;
  UiEvent<float> onValueChanged;

  // Clamped to [minValue, maxValue] and rounded when wholeNumbers.
  float value() const;
  // Any change fires onValueChanged when `notify` is set, also from code, as the classic engine does.
  void setValue(float v, bool notify = true);
  void setValueWithoutNotify(float v) { setValue(v, false); }
  float normalizedValue() const;
  void setNormalizedValue(float n, bool notify = true);

  UiImage* fill() const;
  GameObject* handle() const;

  void awake() override;
  void lateUpdate() override;
  void pointerDown(Vec2 p) override;
  void pointerMove(Vec2 p) override;
  bool setValueNumber(float v) override;
  bool keepsDrags() const override { return true; }

 private:
  float constrain(float v) const;
  void setFromPointer(Vec2 p);
  void build();
  void layoutVisuals();
  float value_ = 0;
  GameObject* background_ = nullptr;
  UiImage* fill_ = nullptr;
  GameObject* handle_ = nullptr;
  Vec2 laidOutSize_{-1, -1};
  float laidOutValue_ = -1;
};

// A scrolling view: "Viewport" (UiMask, the visible area, same rectangle as the view) holding
// "Viewport/Content". The content's transform().size is the content size: set it explicitly,
// let a VerticalLayout on the content set it, or turn on contentSizeFromChildren. The view
// places the content (top-left aligned at position 0) every frame; do not move it by hand.
class UiScrollView : public UiControl {
  POUNCEO_COMPONENT(UiScrollView)
 public:
  bool vertical = true;
  bool horizontal = false;
  bool inertia = true;
  // Share of velocity kept after one second of coasting.
  float decelerationRate = 0.135f;
  // Reference pixels moved by one wheel step.
  float scrollSensitivity = 120;
  // Content size taken each frame from the bounds of the content's active children.
  bool contentSizeFromChildren = false;
  // Fires in lateUpdate with the normalized position when it changed since the last frame
  // (wherever the change came from), as the classic engine does.
  UiEvent<Vec2> onValueChanged;

  GameObject& viewport() const;
  GameObject& content() const;
  Vec2 viewportSize() const;
  Vec2 contentSize() const;
  void setContentSize(Vec2 size);

  // x: 0 = left, 1 = right; y: 1 = top, 0 = bottom. An axis whose content fits reads
  // 0 (x) or 1 (y) and ignores writes.
  Vec2 normalizedPosition() const;
  void setNormalizedPosition(Vec2 n);
  float verticalNormalizedPosition() const { return normalizedPosition().y; }
  void setVerticalNormalizedPosition(float y);
  float horizontalNormalizedPosition() const { return normalizedPosition().x; }
  void setHorizontalNormalizedPosition(float x);

  // How far the content is scrolled from its top-left, in reference pixels (y down).
  Vec2 scrollOffset() const { return offset_; }
  void setScrollOffset(Vec2 offset);
  Vec2 velocity() const { return velocity_; }
  void stopMovement() { velocity_ = {}; }
  bool dragging() const { return dragging_; }

  // The centre of `item` (a descendant of the content) measured from the content's lower-left
  // corner, x right, y up: the point form that focus-on-item calculations take.
  Vec2 contentPointFromBottomLeft(const GameObject& item) const;

  void awake() override;
  void lateUpdate() override;
  void pointerDown(Vec2 p) override;
  void pointerMove(Vec2 p) override;
  void pointerUp(Vec2 p, bool inside) override;
  void wheel(float steps) override;
  // Automation: scrolls to a normalized position (vertical views: 1 top, 0 bottom) at once.
  bool setValueNumber(float v) override;
  bool keepsDrags() const override { return true; }
  // Takes over drags that start on a button or toggle inside it and run along a scrolling axis.
  bool takesDragFromChild(Vec2 travel) const override;

 protected:
  // Applies a wheel step at once.
  void applyWheel(float steps);
  // Clamps the offset and places the content for it.
  void applyOffset();

 private:
  Vec2 maxOffset() const;
  Vec2 clampOffset(Vec2 o) const;
  void fitToChildren();
  void build();
  GameObject* viewport_ = nullptr;
  GameObject* content_ = nullptr;
  Vec2 offset_;
  Vec2 velocity_;
  bool dragging_ = false;
  Vec2 lastPointer_;
  float lastMoveTime_ = 0;
  Vec2 lastNotified_{-1, -1};
};

// A scroll view whose wheel steps glide: each step first finishes a running glide, computes
// the step's target position, puts the view back and animates it there at constant speed over
// smoothScrollTime seconds (unscaled time). Off: steps apply at once. Dragging is unchanged.
class SmoothScrollRect : public UiScrollView {
  POUNCEO_COMPONENT(SmoothScrollRect)
 public:
  bool smoothScrolling = true;
  float smoothScrollTime = 0.08f;
  bool animating() const { return animating_; }

  void update() override;
  void wheel(float steps) override;
  void pointerDown(Vec2 p) override;

 private:
  bool animating_ = false;
  Vec2 from_, to_;
  float elapsed_ = 0;
};

// A one-line text field. Tapping focuses it (starting the platform's text input); while
// focused, typed text, backspace and enter of each frame edit it. Enter, a tap elsewhere or
// deactivation end the edit (onEndEdit). Children: "Text" and "Placeholder" labels.
class UiInputField : public UiControl {
  POUNCEO_COMPONENT(UiInputField)
 public:
  // Longest text in code points; 0 = no limit.
  int characterLimit = 0;
  UiEvent<const std::string&> onValueChanged;
  UiEvent<const std::string&> onEndEdit;

  const std::string& text() const { return text_; }
  // Invalid UTF-8 becomes U+FFFD and the text is cut to characterLimit; fires onValueChanged
  // when the text changes and `notify` is set.
  void setText(std::string t, bool notify = true);
  void setTextWithoutNotify(std::string t) { setText(std::move(t), false); }
  void setPlaceholder(std::string text);
  UiLabel* textLabel() const;
  UiLabel* placeholderLabel() const;

  bool isFocused() const { return focused_; }
  void activate();
  // Ends the edit (fires onEndEdit) when focused.
  void deactivate();

  void awake() override;
  void update() override;
  void lateUpdate() override;
  void onDisable() override;
  void onDestroy() override;
  void pointerUp(Vec2, bool inside) override;
  bool setValueText(const std::string& t) override;
  const std::string* valueText() const override { return &text_; }

 private:
  void refreshLabels();
  void build();
  void layoutVisuals();
  std::string text_;
  bool focused_ = false;
  UiLabel* textLabel_ = nullptr;
  UiLabel* placeholder_ = nullptr;
  UiImage* background_ = nullptr;
  Vec2 laidOutSize_{-1, -1};
};

// UTF-8 helpers of the input field.
// Replaces each invalid byte sequence with U+FFFD.
std::string sanitizeUtf8(std::string_view s);
size_t utf8Length(std::string_view s);
// Removes the last code point (valid UTF-8 expected).
void popUtf8CodePoint(std::string& s);
// Cuts to at most `maxCodePoints` code points.
void truncateUtf8(std::string& s, size_t maxCodePoints);

// Stacks its object's active children top to bottom in child order, each keeping its own
// height, and sets the object's height to fit (so a scroll view's content grows with its rows).
// Re-lays out in lateUpdate when the children's count, order, activity or sizes changed.
class VerticalLayout : public Component {
  POUNCEO_COMPONENT(VerticalLayout)
 public:
  float spacing = 0;
  float paddingTop = 0, paddingBottom = 0, paddingLeft = 0, paddingRight = 0;
  // Children are stretched to the object's width less the side padding.
  bool controlChildWidth = true;
  // The object's height becomes the stacked height.
  bool fitHeight = true;

  void layoutNow();
  void lateUpdate() override;

 private:
  size_t signature() const;
  size_t lastSignature_ = 0;
  bool laidOut_ = false;
};

// What a RecyclingListView shows.
class RecyclingListDataSource {
 public:
  virtual ~RecyclingListDataSource() = default;
  virtual int itemCount() = 0;
  // Fills `cell` for row `index`; called whenever a cell starts showing a different row.
  virtual void setUpCell(GameObject& cell, int index) = 0;
};

// A vertical list of itemCount() rows of rowHeight over the UiScrollView on the same object
// (added when missing). Cells are made from cellTemplate only for the rows in view plus two
// spares and are reused as the list scrolls. Call reloadData() after the count or rows change.
class RecyclingListView : public Component {
  POUNCEO_COMPONENT(RecyclingListView)
 public:
  RecyclingListDataSource* dataSource = nullptr;
  std::shared_ptr<ObjectTemplate> cellTemplate;
  float rowHeight = 240;
  float spacing = 16;
  float paddingTop = 0, paddingBottom = 0;

  UiScrollView& scrollView() const { return *scroll_; }
  // Asks the data source again for the count and sets every shown cell up anew.
  void reloadData();
  // Row indices currently shown, in ascending order.
  std::vector<int> visibleIndices() const;
  // The cell showing `index`, or nullptr.
  GameObject* cellForIndex(int index) const;
  // Cells made so far (shown or pooled).
  size_t cellCount() const { return cells_.size(); }
  int itemCount() const { return count_; }

  void awake() override;
  void start() override;
  void lateUpdate() override;
  void onDestroy() override;

 private:
  struct Cell {
    GameObject* obj;
    int index;  // -1: pooled
  };
  void refresh(bool force);
  float contentWidth() const;
  UiScrollView* scroll_ = nullptr;
  int scrollToken_ = 0;
  bool warnedNoTemplate_ = false;
  std::vector<Cell> cells_;
  int count_ = 0;
  int first_ = -1, last_ = -1;
  float laidOutWidth_ = -1;
  bool loaded_ = false;
};

}  // namespace engine
