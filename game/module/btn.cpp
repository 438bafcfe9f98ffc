/*
 * Builds a picture button inside a new group under the caller's group. The picture is loaded,
 * scaled, optionally mirrored and moved to its focus point before its box is measured for the last
 * time, because the label's default position and the touch area come from that box. Touch and tap
 * listeners sit on the touch area and reach the picture through a weak pointer.
 */
#include "game/module/btn.h"

#include "game/module/display.h"
#include "game/module/platform.h"

#include <velmora/engine/timer.h>

#include <algorithm>
#include <cmath>

namespace velmora::game {

PushImage newPushImage(const PushImageOptions& options) {
  PushImage button;
  button.group = display().newGroup(options.group);
  button.picture = newImage(button.group, options.image, options.dir, options.x, options.y);
  engine::DisplayObjectPtr picture = button.picture;
  if (options.imageScale) {
    picture->xScale = (*options.imageScale)[0];
    picture->yScale = (*options.imageScale)[1];
  }
  if (options.horizontal == 1) {
    // Mirroring about the picture's own centre keeps it where it was placed.
    picture->anchorX = 0.5;
    // The picture was placed by its left edge, so the centre lies half the scaled width further
    // right: x 100, width 80 and scale 0.5 give 120, and the picture still spans 100 to 140.
    picture->x = options.x + picture->width * std::abs(picture->xScale) / 2;
    picture->xScale = -picture->xScale;
  }
  engine::GroupPtr parent = button.group;
  // Boxes come in content units; the button group may sit anywhere, so work in its coordinates.
  auto localBox = [&] {
    engine::Bounds box = picture->contentBounds();
    // Corners can swap when the group is flipped, so the minimum and maximum are taken again after
    // the conversion.
    engine::Point a = parent->contentToLocal({box.xMin, box.yMin});
    engine::Point b = parent->contentToLocal({box.xMax, box.yMax});
    return engine::Bounds{std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
  };
  engine::Bounds box = localBox();
  // Moves by the distance from the present centre, which works for any anchor: a box from 100 to
  // 140 with focusX 200 shifts x by 80.
  if (options.focusX) picture->x += *options.focusX - (box.xMin + box.xMax) / 2;
  if (options.focusY) picture->y += *options.focusY - (box.yMin + box.yMax) / 2;
  // Measured again, since the focus shift makes the first box stale.
  box = localBox();
  engine::Point topLeft{box.xMin, box.yMin};
  engine::Point bottomRight{box.xMax, box.yMax};
  double centreX = (topLeft.x + bottomRight.x) / 2;
  double centreY = (topLeft.y + bottomRight.y) / 2;
  if (options.str) {
    engine::TextDef def;
    def.parent = parent;
    def.text = *options.str;
    def.font = options.font;
    def.fontSize = options.fontSize;
    def.x = options.strX.value_or(centreX);
    def.y = options.strY.value_or(centreY);
    if (options.fontColor) def.color = *options.fontColor;
    button.label = display().newText(def);
  }
  std::array<double, 4> area{topLeft.x - 10, topLeft.y - 10, bottomRight.x - topLeft.x + 20,
                             bottomRight.y - topLeft.y + 20};
  if (options.fillter) {
    area = *options.fillter;
  } else if (options.filter) {
    area = *options.filter;
  }
  // The area is given by its left top corner but the rectangle by its centre, hence the added
  // halves: a picture from 100 to 140 gives left 90, width 60 and centre 120.
  button.touchArea = display().newRect(parent, area[0] + area[2] / 2, area[1] + area[3] / 2, area[2], area[3]);
  button.touchArea->isVisible = false;
  button.touchArea->isHitTestable = true;
  button.touchArea->value = options.value;

  std::weak_ptr<engine::DisplayObject> weak = picture;
  button.touchArea->addEventListener("touch", [weak](const engine::TouchEvent& event) {
    if (event.phase != engine::TouchPhase::began) return false;
    // No later phase is needed to undo this: the timer restores the colour after 230 ms even if no
    // tap follows.
    if (auto pressed = weak.lock()) pressed->fill = engine::Color::grey(180);
    timers().performWithDelay(230, [weak](const engine::TimerEvent&) {
      // The button may be gone by now; then there is nothing to restore.
      if (auto pressed = weak.lock(); pressed && !pressed->isRemoved()) pressed->fill = engine::Color::grey(255);
    });
    return false;
  });
  auto action = options.action;
  button.touchArea->addEventListener("tap", [weak, action](const engine::TouchEvent&) {
    // The colour comes back before the action runs, as the action may take the button down.
    if (auto pressed = weak.lock()) pressed->fill = engine::Color::grey(255);
    if (action) action();
    return false;
  });
  return button;
}

}  // namespace velmora::game
