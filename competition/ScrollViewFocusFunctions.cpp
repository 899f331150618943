/*
 * Converts a place in the content into a normalized scroll position, then sets it at once or eases
 * towards it. Every entry point ends in the point form of CalculateFocusedScrollPosition(), so
 * items and points share the same centring and clamping.
 */
#include "competition/ScrollViewFocusFunctions.h"

#include <algorithm>

#include "engine/App.h"
#include "engine/UiControls.h"

using engine::Vec2;

Vec2 ScrollViewFocusFunctions::CalculateFocusedScrollPosition(const engine::UiScrollView& scrollView, Vec2 point) {
  // The content's size and the point are scaled alike, so that both can be compared with the
  // viewport's size.
  const Vec2 scale = scrollView.content().transform().localScale;
  const Vec2 content = scrollView.contentSize();
  const Vec2 contentSize{content.x * scale.x, content.y * scale.y};
  const Vec2 viewportSize = scrollView.viewportSize();
  point = {point.x * scale.x, point.y * scale.y};

  Vec2 pos = scrollView.normalizedPosition();
  // An axis that cannot scroll, or whose content fits, keeps its position, which also keeps the
  // divisor above zero. With content 1000 wide and a viewport of 200, point 500 gives (500 - 100)
  // / 800 = 0.5, while point 50 gives a negative value that is clamped to 0.
  if (scrollView.horizontal && contentSize.x > viewportSize.x)
    pos.x = std::clamp((point.x - viewportSize.x * 0.5f) / (contentSize.x - viewportSize.x), 0.f, 1.f);
  if (scrollView.vertical && contentSize.y > viewportSize.y)
    pos.y = std::clamp((point.y - viewportSize.y * 0.5f) / (contentSize.y - viewportSize.y), 0.f, 1.f);
  return pos;
}

Vec2 ScrollViewFocusFunctions::CalculateFocusedScrollPosition(const engine::UiScrollView& scrollView,
                                                              const engine::GameObject& item) {
  return CalculateFocusedScrollPosition(scrollView, scrollView.contentPointFromBottomLeft(item));
}

void ScrollViewFocusFunctions::FocusAtPoint(engine::UiScrollView& scrollView, Vec2 point) {
  scrollView.setNormalizedPosition(CalculateFocusedScrollPosition(scrollView, point));
}

void ScrollViewFocusFunctions::FocusOnItem(engine::UiScrollView& scrollView, const engine::GameObject& item) {
  scrollView.setNormalizedPosition(CalculateFocusedScrollPosition(scrollView, item));
}

engine::Task ScrollViewFocusFunctions::FocusAtPointCoroutine(engine::UiScrollView& scrollView, Vec2 point,
                                                             float speed) {
  const Vec2 target = CalculateFocusedScrollPosition(scrollView, point);
  co_await LerpToScrollPositionCoroutine(scrollView, target, speed);
}

engine::Task ScrollViewFocusFunctions::FocusOnItemCoroutine(engine::UiScrollView& scrollView,
                                                            const engine::GameObject& item, float speed) {
  // The item is read only here, before the first wait: it may be gone by the next frame.
  const Vec2 target = CalculateFocusedScrollPosition(scrollView, item);
  co_await LerpToScrollPositionCoroutine(scrollView, target, speed);
}

engine::Task ScrollViewFocusFunctions::LerpToScrollPositionCoroutine(engine::UiScrollView& scrollView, Vec2 target,
                                                                     float speed) {
  const Vec2 start = scrollView.normalizedPosition();
  float t = speed > 0 ? 0.f : 1.f;  // a speed that never arrives jumps
  while (t < 1) {
    // Fast at first, slow at the end: t = 0.5 is already k = 0.75 of the way.
    const float k = 1 - (1 - t) * (1 - t);
    scrollView.setNormalizedPosition(start + (target - start) * k);
    co_await engine::nextFrame();
    t += speed * scrollView.app().time().unscaledDeltaTime;
  }
  // The loop ends without drawing t >= 1, so this step lands exactly on the target, and it is the
  // whole move when the loop was skipped.
  scrollView.setNormalizedPosition(target);
}
