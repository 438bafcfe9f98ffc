#pragma once
/// \file
/// Routes touches from the backend to the display tree. A touch is hit-tested topmost first
/// over visible objects (alpha 0 included; `isHitTestable` lets invisible ones in); each object
/// under the point with a listener for the event gets it in turn until one returns true. A
/// group hears an event after the children of it that lie under the point. With touch focus
/// set, moved/ended/cancelled go to the focused object only. A tap follows "ended" when the
/// finger stayed within `tapSlop` of where it went down; a second tap within `doubleTapMs` and
/// `tapSlop` of the first has numTaps 2.
///
/// A new screen hears only what began on it: after `screenChanged`, a finger that went down
/// before goes unheard until it is lifted, and a tap that would be the second of a double tap
/// begun on the screen before (the one that ended it) is not heard either.

#include <cstdint>
#include <map>
#include <memory>
#include <vector>

#include "velmora/engine/display.h"

namespace velmora::engine {

class Input {
 public:
  static constexpr double tapSlop = 20;
  static constexpr double doubleTapMs = 350;
  /// Distance a drag travels on a scroll view before the view takes the touch over.
  static constexpr double scrollSlop = 10;

  explicit Input(const Display& display) : display_(display) {}

  /// Feeds one touch at content coordinates. Returns true when some listener consumed it.
  bool touch(TouchPhase phase, double x, double y, int id = 0);
  /// A mouse wheel (or scripted scroll) over (x, y): the topmost scroll view under the point moves
  /// its content by dy (positive shows what lies above), clamped to its range. False when no
  /// scroll view is under the point.
  bool wheel(double x, double y, double dy);
  /// Routes the rest of finger `id`'s touch to `object` (nullptr clears).
  void setFocus(const DisplayObjectPtr& object, int id = 0);
  DisplayObjectPtr focus(int id = 0) const;
  /// Objects under a point, in the order events reach them (topmost first).
  std::vector<DisplayObjectPtr> hitTest(double x, double y) const;
  void setNow(double nowMs) { now_ = nowMs; }
  /// Whether the tap that followed the last "ended" was consumed (false when no tap followed).
  bool lastTapConsumed() const { return lastTapConsumed_; }
  /// A new scene is on screen (called by the platform on every change of scene).
  void screenChanged() { ++screen_; }

 private:
  struct Finger {
    double xStart = 0, yStart = 0;
    bool moved = false;
    std::weak_ptr<DisplayObject> focus{};
    std::weak_ptr<ScrollView> scroller{};
    std::weak_ptr<DisplayObject> owner{};  // consumed "began": told when a scroll view takes over
    bool scrolling = false;
    double lastY = 0;
    std::uint64_t screen = 0;  // the screen it went down on
  };
  /// The object that consumed the event, or null.
  DisplayObjectPtr deliver(const TouchEvent& event, Finger& finger);
  bool deliverTap(double x, double y);
  const Display& display_;
  std::map<int, Finger> fingers_{};
  double now_ = 0;
  double lastTapTime_ = -1e9;
  Point lastTap_{};
  int tapCount_ = 0;
  bool lastTapConsumed_ = false;
  std::uint64_t screen_ = 0;
  std::uint64_t lastTapScreen_ = 0;  // the screen the last tap landed on
};

}  // namespace velmora::engine
