#pragma once
// Scroll-view focusing: the normalized position that brings a point or an item of the content
// as near the middle of the visible area as the content allows, applied at once or animated.
#include "engine/Math.h"
#include "engine/Task.h"

namespace engine {
class UiScrollView;
class GameObject;
}  // namespace engine

class ScrollViewFocusFunctions {
 public:
  ScrollViewFocusFunctions() = delete;

  // `point` is measured from the content's lower-left corner, x right, y up, in content units.
  static engine::Vec2 CalculateFocusedScrollPosition(const engine::UiScrollView& scrollView, engine::Vec2 point);
  // `item` is a descendant of the scroll view's content.
  static engine::Vec2 CalculateFocusedScrollPosition(const engine::UiScrollView& scrollView,
                                                     const engine::GameObject& item);

  static void FocusAtPoint(engine::UiScrollView& scrollView, engine::Vec2 point);
  static void FocusOnItem(engine::UiScrollView& scrollView, const engine::GameObject& item);

  // Animated forms: compute the target once, then ease to it. Run them on the scroll view
  // (scrollView.startTask(...)) so they end with it.
  static engine::Task FocusAtPointCoroutine(engine::UiScrollView& scrollView, engine::Vec2 point, float speed);
  static engine::Task FocusOnItemCoroutine(engine::UiScrollView& scrollView, const engine::GameObject& item,
                                           float speed);
  // Eases the normalized position from where it is to `target` (ease-out), advancing by
  // speed x the unscaled frame time, so speed 1 takes one real second.
  static engine::Task LerpToScrollPositionCoroutine(engine::UiScrollView& scrollView, engine::Vec2 target,
                                                    float speed);
};
