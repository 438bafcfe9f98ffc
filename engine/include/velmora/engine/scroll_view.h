#pragma once
/// \file
/// A vertical scroll view: a clipped viewport whose children move up and down as the finger
/// drags. A drag that starts on a child takes the touch over once it has moved past a small
/// threshold (the child gets "cancelled", no tap follows).

#include <functional>

#include "velmora/engine/display.h"

namespace velmora::engine {

struct ScrollViewDef {
  GroupPtr parent{};
  double left = 0;  ///< top-left corner of the viewport
  double top = 0;
  double width = 640;
  double height = 1136;
  double scrollHeight = 0;  ///< height of the scrollable content (0: the content's own height)
  bool horizontalScrollDisabled = true;
  bool hideBackground = true;
  bool hideScrollBar = true;
  Color backgroundColor{255, 255, 255, 255};
};

class ScrollView : public Group {
 public:
  ScrollView() : Group(ObjectKind::scrollView) {}

  bool hideBackground = true;
  bool hideScrollBar = true;
  Color backgroundColor{255, 255, 255, 255};

  /// Height the content may scroll over (0: the children's bounds).
  void setScrollHeight(double height) { scrollHeight_ = height; }
  double scrollHeight() const;
  /// Content offset: 0 at the top, negative when scrolled down (the game's convention).
  double scrollY() const { return scrollY_; }
  /// Moves the content so its offset is `y`, animated over `timeMs` on the frame step. Not
  /// clamped: the game may scroll past the ends on purpose; dragging clamps.
  void scrollToPosition(double y, int timeMs = 0);
  /// Clamp of an offset to the scrollable range.
  double clampOffset(double y) const;
  Point childOffset() const override;

  /// Frame step: advances a running scroll animation.
  void update(double nowMs);
  /// Input: a vertical drag by dy content units.
  void dragBy(double dy);

 private:
  double scrollHeight_ = 0;
  double scrollY_ = 0;
  double animFrom_ = 0;
  double animTo_ = 0;
  double animStart_ = -1;
  double animTime_ = 0;
  double now_ = 0;
};

}  // namespace velmora::engine
