/*
 * Keeps a vertical offset for the children, changed by drags, jumps or a timed animation. The
 * offset is 0 at the top and negative further down. update() must run each frame, as it also
 * provides the start time for scrollToPosition().
 */
#include "velmora/engine/scroll_view.h"

#include <algorithm>

#include "velmora/engine/easing.h"

namespace velmora::engine {

double ScrollView::scrollHeight() const {
  if (scrollHeight_ > 0) return scrollHeight_;
  const auto b = childrenLocalBounds();
  return b ? std::max(0.0, b->yMax) : 0.0;
}

double ScrollView::clampOffset(double y) const {
  // A view 400 high with content of 1000 scrolls from -600 to 0; content shorter than the view
  // stays at 0.
  const double lowest = std::min(0.0, height - scrollHeight());
  return std::clamp(y, lowest, 0.0);
}

Point ScrollView::childOffset() const { return {0, scrollY_}; }

void ScrollView::scrollToPosition(double y, int timeMs) {
  if (timeMs <= 0) {
    scrollY_ = y;
    animStart_ = -1;
    return;
  }
  animFrom_ = scrollY_;
  animTo_ = y;
  animStart_ = now_;
  animTime_ = timeMs;
}

void ScrollView::update(double nowMs) {
  now_ = nowMs;
  if (animStart_ < 0) return;
  const double t = std::min(1.0, (nowMs - animStart_) / animTime_);
  // The last step takes the target itself, so no rounding error remains.
  scrollY_ = t >= 1 ? animTo_ : animFrom_ + (animTo_ - animFrom_) * ease(Easing::outQuad, t);
  if (t >= 1) animStart_ = -1;
}

void ScrollView::dragBy(double dy) {
  animStart_ = -1;  // a finger stops a running scroll
  scrollY_ = clampOffset(scrollY_ + dy);
}

}  // namespace velmora::engine
