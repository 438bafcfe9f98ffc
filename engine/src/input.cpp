#include "velmora/engine/input.h"

#include <cmath>

#include "velmora/engine/scroll_view.h"

namespace velmora::engine {
namespace {

// A circle takes its radius from half the box width; a point must pass the box test before the
// distance is checked.
bool insideShape(const DisplayObject& o, Point local) {
  const Bounds box = o.localBox();
  if (!box.contains(local)) return false;
  if (o.kind() == ObjectKind::circle) {
    const double cx = (box.xMin + box.xMax) / 2, cy = (box.yMin + box.yMax) / 2, r = box.width() / 2;
    return (local.x - cx) * (local.x - cx) + (local.y - cy) * (local.y - cy) <= r * r;
  }
  return true;
}

// Appends the objects under `p` in the order events reach them; true when anything was hit.
bool collect(const DisplayObjectPtr& o, const Transform& parentToContent, Point p, std::vector<DisplayObjectPtr>& out) {
  if (o->isRemoved() || (!o->isVisible && !o->isHitTestable)) return false;
  const Transform t = parentToContent * o->localTransform();
  const bool isGroup = o->kind() == ObjectKind::group || o->kind() == ObjectKind::scrollView;
  const auto* group = isGroup ? static_cast<const Group*>(o.get()) : nullptr;
  if (!group) {
    if (!insideShape(*o, t.inverse().apply(p))) return false;
    out.push_back(o);
    return true;
  }
  if (group->clip && !group->clip->contains(t.inverse().apply(p))) return false;
  const Point off = group->childOffset();
  // Children are placed relative to the group plus its childOffset, so the offset is applied
  // before the group's own transform.
  const Transform inner = t * Transform{1, 0, 0, 1, off.x, off.y};
  bool any = false;
  const auto& kids = group->children();  // no listener runs while collecting, so no copy is needed
  // Reverse order puts the child drawn last first. collect stands left of || so that it still runs
  // after an earlier hit; swapped, the objects underneath would be missed.
  for (auto it = kids.rbegin(); it != kids.rend(); ++it) any = collect(*it, inner, p, out) || any;
  // A scroll view is hit anywhere in its viewport, so a drag on empty space scrolls it.
  if (any || o->kind() == ObjectKind::scrollView) {
    out.push_back(o);
    return true;
  }
  return false;
}

}  // namespace

// The list holds shared pointers, so its objects survive even if a listener removes them while the
// caller walks it. The stage itself is not listed.
std::vector<DisplayObjectPtr> Input::hitTest(double x, double y) const {
  std::vector<DisplayObjectPtr> out;
  const GroupPtr& stage = display_.stage();
  if (!stage->isVisible) return out;
  const auto& kids = stage->children();
  const Transform top = stage->childrenTransform();
  for (auto it = kids.rbegin(); it != kids.rend(); ++it) collect(*it, top, Point{x, y}, out);
  return out;
}

bool Input::wheel(double x, double y, double dy) {
  for (const auto& o : hitTest(x, y)) {
    // The first scroll view in the list is the innermost one under the pointer, and it alone
    // moves.
    if (o->kind() != ObjectKind::scrollView) continue;
    std::static_pointer_cast<ScrollView>(o)->dragBy(dy);
    return true;
  }
  return false;
}

// Makes deliver() send this finger's touches to the object alone. Only a weak reference is kept,
// so focus does not keep the object alive; a null object clears it.
void Input::setFocus(const DisplayObjectPtr& object, int id) {
  fingers_[id].focus = object;
}

DisplayObjectPtr Input::focus(int id) const {
  auto it = fingers_.find(id);
  if (it == fingers_.end()) return nullptr;
  auto f = it->second.focus.lock();
  return f && !f->isRemoved() ? f : nullptr;
}

DisplayObjectPtr Input::deliver(const TouchEvent& event, Finger& finger) {
  // A live focus object gets the event even when the point lies outside it, and if it declines,
  // nobody else is asked.
  if (auto f = finger.focus.lock(); f && !f->isRemoved()) return f->dispatchTouch(event) ? f : nullptr;
  for (const auto& o : hitTest(event.x, event.y)) {
    // An earlier listener may have removed an object that was still present when the list was
    // made.
    if (o->isRemoved() || !o->hasListener("touch")) continue;
    if (o->dispatchTouch(event)) return o;
  }
  return nullptr;
}

bool Input::deliverTap(double x, double y) {
  const bool again = now_ - lastTapTime_ <= doubleTapMs && std::hypot(x - lastTap_.x, y - lastTap_.y) <= tapSlop;
  // The second half of a double tap whose first half changed the screen: not meant for this one.
  const bool finishesOldScreensTap = again && lastTapScreen_ != screen_;
  tapCount_ = finishesOldScreensTap ? 0 : again ? tapCount_ + 1 : 1;
  lastTapTime_ = now_;
  lastTap_ = {x, y};
  lastTapScreen_ = screen_;
  if (finishesOldScreensTap) return false;
  TouchEvent tap{.name = "tap", .x = x, .y = y, .xStart = x, .yStart = y, .numTaps = tapCount_, .time = now_};
  for (const auto& o : hitTest(x, y)) {
    if (o->isRemoved() || !o->hasListener("tap")) continue;
    if (o->dispatchTouch(tap)) return true;
  }
  return false;
}

bool Input::touch(TouchPhase phase, double x, double y, int id) {
  if (phase == TouchPhase::began) {
    fingers_[id] = Finger{.xStart = x, .yStart = y, .lastY = y, .screen = screen_};
    for (const auto& o : hitTest(x, y)) {
      if (o->kind() == ObjectKind::scrollView) {
        fingers_[id].scroller = std::static_pointer_cast<ScrollView>(o);
        break;
      }
    }
  } else if (!fingers_.contains(id)) {
    // A finger we never saw go down (it began before a reset): treat this point as its start.
    fingers_[id] = Finger{.xStart = x, .yStart = y, .lastY = y, .screen = screen_};
  }
  Finger& finger = fingers_[id];
  if (finger.screen != screen_) {
    // Went down on the screen before this one: unheard here, and no tap follows.
    if (phase == TouchPhase::ended || phase == TouchPhase::cancelled) fingers_.erase(id);
    lastTapConsumed_ = false;
    return false;
  }
  TouchEvent event{.name = "touch", .phase = phase, .x = x, .y = y, .xStart = finger.xStart, .yStart = finger.yStart,
                   .id = id, .time = now_};
  if (std::hypot(x - finger.xStart, y - finger.yStart) > tapSlop) finger.moved = true;

  if (phase == TouchPhase::moved) {
    auto scroller = finger.scroller.lock();
    if (scroller && !finger.scrolling && std::fabs(y - finger.yStart) > scrollSlop) {
      // The scroll view takes the touch over: whoever followed it so far is told it is cancelled.
      finger.scrolling = true;
      finger.moved = true;
      TouchEvent cancel = event;
      cancel.phase = TouchPhase::cancelled;
      auto told = finger.focus.lock();
      if (!told) told = finger.owner.lock();
      if (told && !told->isRemoved() && told != scroller) told->dispatchTouch(cancel);
      finger.focus.reset();
      finger.lastY = finger.yStart;
    }
    if (finger.scrolling) {
      if (scroller && !scroller->isRemoved()) scroller->dragBy(y - finger.lastY);
      finger.lastY = y;
      return true;
    }
    return deliver(event, finger) != nullptr;
  }

  if (phase == TouchPhase::began) {
    auto owner = deliver(event, finger);
    fingers_[id].owner = owner;
    return owner != nullptr;
  }

  // ended / cancelled
  lastTapConsumed_ = false;
  if (finger.scrolling) {
    fingers_.erase(id);
    return true;
  }
  const bool consumed = deliver(event, finger) != nullptr;
  // An "ended" that changed the screen is not followed by a tap on the new one.
  const bool tapFollows = phase == TouchPhase::ended && !finger.moved && finger.screen == screen_;
  fingers_.erase(id);
  if (tapFollows) lastTapConsumed_ = deliverTap(x, y);
  return consumed;
}

}  // namespace velmora::engine
